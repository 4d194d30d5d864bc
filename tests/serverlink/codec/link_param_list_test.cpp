/*
 * Tests TLinkParamList and TLinkParamItem, the parameter records sent over the link. An encoded
 * record is a 4-byte little-endian length followed by name, data type, parameter type, null flag,
 * value length and value, parted by 0x06 bytes. The tests pin that layout, round-trip it, and feed
 * in malformed text that must throw and leave the list as it was. Other tests cover name lookup,
 * generated names, duplicate checks when renaming through the owning list, copying, variant and
 * typed assignment, reads by data type, and display and text parsing under German regional
 * settings.
 */
#include "serverlink/codec/link_param_list.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "common/date_time.h"
#include "common/format_settings.h"
#include "serverlink/codec/link_exceptions.h"
#include "support/regional_settings.h"

namespace hourglide {
namespace {

using namespace std::string_literals;

// Writes v as four bytes, lowest first, matching the record length prefix; -1 becomes four 0xFF
// bytes.
std::string Int32Bytes(int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  return s;
}

// Frames a body as one record by putting its byte count in front.
std::string Record(const std::string& body) { return Int32Bytes(static_cast<int32_t>(body.size())) + body; }

TEST(LinkParamList, EncodesAnIntegerParameterExactly) {
  TLinkParamList list;
  TLinkParamItem& id = list.AddParam();
  id.SetName("ID");
  id.SetAsInteger(42);
  // The body is 13 bytes: "ID", data type 3, parameter type 1 as AddParam sets it, null flag 0,
  // value length 2 and "42". An empty list encodes to an empty string with no count.
  EXPECT_EQ(list.EncodeParams(), "\x0D\x00\x00\x00"s + "ID\x06" "3\x06" "1\x06" "0\x06" "2\x06" "42");
  EXPECT_EQ(TLinkParamList().EncodeParams(), "");
}

TEST(LinkParamList, InputOnlyKeepsInputAndInputOutputItems) {
  TLinkParamList list;
  // Names come from std::to_string of each enum value, so the expected P1 and P3 are the ptInput
  // and ptInputOutput items.
  const TLinkParamType types[] = {ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult};
  for (TLinkParamType t : types) {
    TLinkParamItem& item = list.Add();
    item.SetName("P" + std::to_string(t));
    item.SetParamType(t);
  }
  TLinkParamList decoded;
  // With true, only input and input-output items are encoded, in their original order.
  decoded.DecodeParams(list.EncodeParams(true));
  ASSERT_EQ(decoded.Count(), 2);
  EXPECT_EQ(decoded[0].Name(), "P1");
  EXPECT_EQ(decoded[1].Name(), "P3");
  EXPECT_EQ(decoded[1].ParamType(), ptInputOutput);

  decoded.DecodeParams(list.EncodeParams(false));
  EXPECT_EQ(decoded.Count(), 5);
  list.Clear();
  list.AddParam().SetParamType(ptOutput);
  // A list whose only item is an output item encodes to nothing under input-only.
  EXPECT_EQ(list.EncodeParams(true), "");
}

TEST(LinkParamList, RoundTripKeepsEveryByteAndEveryFloatBit) {
  const double floats[] = {0.1,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           std::bit_cast<double>(uint64_t{0x7FF8000000000123})};  // NaN with payload
  TLinkParamList list;
  for (double d : floats) list.AddParam().SetAsFloat(d);
  TLinkParamItem& blob = list.AddParam();
  blob.SetName("Blob");
  blob.SetAsBlob("\x06\x06" "3\x06\x00\xFF"s);  // separators inside the value
  blob.SetParamType(ptInputOutput);
  TLinkParamItem& nul = list.AddParam();
  nul.SetAsString("kept");
  nul.SetNull();

  TLinkParamList back;
  back.DecodeParams(list.EncodeParams());
  ASSERT_EQ(back.Count(), list.Count());
  // Value text is compared rather than the typed value, so every byte must survive.
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(back[i].Name(), list[i].Name());
    EXPECT_EQ(back[i].ValueText(), list[i].ValueText()) << i;
    EXPECT_EQ(back[i].DataType(), list[i].DataType());
    EXPECT_EQ(back[i].ParamType(), list[i].ParamType());
    EXPECT_EQ(back[i].IsNull(), list[i].IsNull());
  }
  // Comparing bit patterns catches a lost zero sign or NaN payload that == would miss.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(back[i].AsFloat()), std::bit_cast<uint64_t>(floats[i])) << i;
  EXPECT_EQ(back[6].ValueText(), "kept");  // the value text travels even when null
  EXPECT_EQ(back[6].AsString(), "");
}

TEST(LinkParamList, ReadsTheFloatFormsItIsSent) {
  auto raw = [](double d) {
    std::string s;
    const uint64_t v = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  // A double whose lowest byte is 0x05: as 8 raw bytes it is still a double.
  const double low05 = std::bit_cast<double>(uint64_t{0x4000000000000005});
  struct Case {
    std::string text;
    double expected;
  } cases[] = {
      {FloatToValueText(7.5), 7.5},
      {raw(-2.25), -2.25},
      {raw(low05), low05},
      {"\x05" + raw(1.0).substr(0, 7), 0},  // 8 bytes of a cut 9-byte form still read raw
      {"", 0},
      {"7.5", 0},
      {"\x04" + raw(1.0), 0},
  };
  // Reading these 8 bytes lowest first puts 0x05 in the low byte and moves the first seven bytes
  // of 1.0 up one byte, so its top byte drops off.
  cases[3].expected = std::bit_cast<double>(std::bit_cast<uint64_t>(1.0) << 8 | 0x05);
  for (const Case& c : cases) {
    TLinkParamItem item;
    item.SetValueText(c.text);
    item.SetDataType(ftFloat);
    EXPECT_EQ(std::bit_cast<uint64_t>(std::get<double>(item.Value())), std::bit_cast<uint64_t>(c.expected))
        << c.text.size();
  }
  // Float value text is a 0x05 byte followed by the double's 8 bytes, lowest first. The cases show
  // that only this 9-byte form or exactly 8 raw bytes are read; any other length or lead byte
  // reads as 0.
  EXPECT_EQ(FloatToValueText(1.0), "\x05\x00\x00\x00\x00\x00\x00\xF0\x3F"s);
}

// Received parameter texts are untrusted: a record that does not fit is an
// error, the list stays as it was, and nothing is read outside the text.
TEST(LinkParamList, RejectsMalformedWireText) {
  // good is a complete one-record text. The last case follows it with a record that declares 6
  // bytes but has 2, so an error after a valid record must still discard that record.
  const std::string good = Record("A\x06" "1\x06" "1\x06" "0\x06" "1\x06" "x");
  const std::string cases[] = {
      Int32Bytes(100) + "A\x06",                              // length past the end
      Int32Bytes(-1) + "xxxx",                                // negative length
      Record("A\x06" "1\x06" "1\x06" "0\x06" "5\x06" "x"),    // value length past the record
      Record("A\x06" "1\x06" "1\x06" "0\x06" "-1\x06" "x"),   // negative value length
      Record("A\x06" "1\x06" "1\x06" "0"),                    // too few parts
      Record("A\x06" "99\x06" "1\x06" "0\x06" "0\x06"),       // unknown data type
      Record("A\x06" "1\x06" "7\x06" "0\x06" "0\x06"),        // unknown parameter type
      good + Int32Bytes(6) + "A\x06",
  };
  for (const std::string& text : cases) {
    TLinkParamList list;
    list.AddValue(1);
    // Every case throws ELinkParamException and the list keeps its earlier FastAdd0 item, so
    // decoding commits nothing unless the whole text is accepted.
    EXPECT_THROW(list.DecodeParams(text), ELinkParamException) << text.size();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Name(), "FastAdd0");
  }

  TLinkParamList list;
  // Three trailing bytes cannot hold a length, so decoding stops after the good record without an
  // error.
  list.DecodeParams(good + "\x01\x00\x00");  // a tail shorter than a length ends decoding
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].ValueText(), "x");
  // Decoded items have the list as owner, which the duplicate-name check on renaming relies on.
  EXPECT_EQ(list[0].Owner(), &list);
  // Numbers that are not decimal count as 0; the value is the record's tail.
  list.DecodeParams(Record("N\x06" "x\x06" "?\x06" "\x06" "2\x06" "\x06\x06" "ab"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].DataType(), ftUnknown);
  EXPECT_EQ(list[0].ParamType(), ptUnknown);
  EXPECT_FALSE(list[0].IsNull());
  // The value length of 2 takes the record's last two bytes, "ab", so the two separators before
  // them are not part of the value.
  EXPECT_EQ(list[0].ValueText(), "ab");
}

TEST(LinkParamList, LooksUpNamesAndIndexes) {
  TLinkParamList list;
  list.AddParam().SetName(" ID ");
  list.AddParam().SetName("Name");
  // Lookup ignores case and matches the stored " ID " against "id", so stored names are compared
  // without their spaces.
  EXPECT_EQ(list.FindParam("id"), &list[0]);
  EXPECT_EQ(list.FindParam("NAME"), &list[1]);
  EXPECT_EQ(list.FindParam(" ID "), nullptr);  // the given name is not trimmed
  try {
    list.ParamByName("Missing");
    FAIL();
  } catch (const ELinkParamException& e) {
    EXPECT_STREQ(e.what(), "Parameter Not Found: Missing");
  }
  // -1 and Count() are the nearest indexes outside the list on each side.
  for (int index : {-1, 2}) {
    try {
      list.Items(index);
      FAIL() << index;
    } catch (const ELinkParamException& e) {
      EXPECT_EQ(e.Message(), "Index " + std::to_string(index) + " Out of bounds");
    }
  }
}

TEST(LinkParamList, NamesNewItems) {
  TLinkParamList list;
  // Add names items Param1, Param2 and so on with type ptUnknown, while AddParam gives ptInput.
  EXPECT_EQ(list.Add().Name(), "Param1");
  EXPECT_EQ(list.Add().Name(), "Param2");
  EXPECT_EQ(list.Add().Name(), "Param3");
  EXPECT_EQ(list[0].ParamType(), ptUnknown);
  EXPECT_EQ(list.AddParam().ParamType(), ptInput);

  TLinkParamList one;
  one.Add().SetName("Param2");
  // Param2 is already used, so the new item gets Param3 instead.
  EXPECT_EQ(one.Add().Name(), "Param3");

  TLinkParamList values;
  values.AddValue("a"s);
  TLinkParamItem& second = values.AddValue(5);
  // AddValue names items FastAdd followed by their index and marks them as input.
  EXPECT_EQ(second.Name(), "FastAdd1");
  EXPECT_EQ(second.ParamType(), ptInput);
  EXPECT_EQ(second.ValueText(), "5");

  values.SetValueByName("fastadd1", 6);
  // SetValueByName matches names case-insensitively; an unknown name appends a new input item
  // under that name.
  values.SetValueByName("New", true);
  ASSERT_EQ(values.Count(), 3);
  EXPECT_EQ(values[1].ValueText(), "6");
  EXPECT_EQ(values[2].Name(), "New");
  EXPECT_EQ(values[2].ParamType(), ptInput);
  EXPECT_EQ(values[2].ValueText(), "True");
}

TEST(LinkParamList, RenamingRefusesDuplicatesWithinTheList) {
  TLinkParamList list;
  list.AddParam().SetName("Alpha");
  TLinkParamItem& beta = list.AddParam();
  beta.SetName("Beta");
  try {
    // SetDisplayName compares case-insensitively against the owner's other items and throws before
    // changing anything.
    beta.SetDisplayName("ALPHA");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error: Duplicate Param Name");
  }
  EXPECT_EQ(beta.Name(), "Beta");
  beta.SetDisplayName("beta");  // its own name in another case is fine
  // SetName bypasses the check, so the list now holds two items named "Alpha".
  beta.SetName("Alpha");        // a direct assignment is not checked

  // Copies and moved lists check against their own items.
  TLinkParamList copy(list);
  EXPECT_EQ(copy[0].Owner(), &copy);
  // The copy rebinds its items' owner, so renaming its first item to "alpha" clashes with its
  // second item, also named "Alpha".
  EXPECT_THROW(copy[0].SetDisplayName("alpha"), Exception);
  TLinkParamList moved(std::move(copy));
  EXPECT_EQ(moved[1].Owner(), &moved);
  TLinkParamItem loose(list[0]);
  EXPECT_EQ(loose.Owner(), nullptr);
  // An item copied out of a list has no owner, so no duplicate check runs.
  loose.SetDisplayName("alpha");
}

TEST(LinkParamList, CopyToAppendsOrReplaces) {
  TLinkParamList a, b;
  a.AddValue(1);
  b.AddValue(2);
  // false appends a's items after b's; true clears b first.
  a.CopyTo(b, false);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b[1].ValueText(), "1");
  a.CopyTo(b, true);
  ASSERT_EQ(b.Count(), 1);
  // Copying a list onto itself in append mode doubles it, here from one item to two.
  a.CopyTo(a, false);
  EXPECT_EQ(a.Count(), 2);
  a.Delete(0);
  EXPECT_EQ(a.Count(), 1);
  // After the delete only index 0 exists, so Delete(1) throws.
  EXPECT_THROW(a.Delete(1), ELinkParamException);
}

// Assigning a variant: the value text takes the variant's form, the DataType
// follows the variant unless one was declared.
TEST(LinkParamItem, AssignsVariants) {
  // A byte becomes ftSmallint unless ftInteger was declared. Single and double both give the
  // 9-byte float text, and a date variant keeps a declared ftDate.
  struct Case {
    const char* what;
    TFieldType declared;
    TLinkVariant value;
    std::string text;
    TFieldType type;
    bool isNull;
  } cases[] = {
      {"string", ftUnknown, "abc"s, "abc", ftString, false},
      {"char pointer is a string", ftUnknown, "x", "x", ftString, false},
      {"int32", ftUnknown, int32_t{-7}, "-7", ftInteger, false},
      {"int16", ftUnknown, int16_t{-300}, "-300", ftSmallint, false},
      {"byte", ftUnknown, uint8_t{200}, "200", ftSmallint, false},
      {"byte into integer", ftInteger, uint8_t{200}, "200", ftInteger, false},
      {"int64", ftUnknown, int64_t{5000000000}, "5000000000", ftLargeint, false},
      {"double", ftUnknown, 7.5, FloatToValueText(7.5), ftFloat, false},
      {"single", ftUnknown, 0.5f, FloatToValueText(0.5), ftFloat, false},
      {"date", ftUnknown, TVarDate{2.25}, FloatToValueText(2.25), ftDateTime, false},
      {"boolean", ftUnknown, false, "False", ftBoolean, false},
      {"dispatch", ftUnknown, TVarDispatch{1234}, "1234", ftIDispatch, false},
      {"null", ftUnknown, TVarNull{}, "old", ftUnknown, true},
      {"null keeps type", ftInteger, TVarNull{}, "old", ftInteger, true},
      {"empty", ftString, std::monostate{}, "old", ftString, true},
      {"declared type survives", ftFloat, "7.5"s, "7.5", ftFloat, false},
      {"declared date", ftDate, 3.0, FloatToValueText(3.0), ftDate, false},
  };
  for (const Case& c : cases) {
    TLinkParamItem item;
    item.SetValueText("old");
    item.SetDataType(c.declared);
    // IsNull starts opposite to the expected result, so each case shows SetValue setting it. Null
    // and empty variants leave the old value text.
    item.SetIsNull(!c.isNull);
    item.SetValue(c.value);
    EXPECT_EQ(item.ValueText(), c.text) << c.what;
    EXPECT_EQ(item.DataType(), c.type) << c.what;
    EXPECT_EQ(item.IsNull(), c.isNull) << c.what;
  }
}

TEST(LinkParamItem, ReadsVariantsByDataType) {
  struct Case {
    TFieldType type;
    std::string text;
    TLinkVariant expected;
  } cases[] = {
      {ftString, "abc", "abc"s},
      {ftMemo, "m", "m"s},
      {ftSmallint, "-3", int32_t{-3}},
      {ftWord, "x", int32_t{0}},
      {ftBoolean, "TRUE", true},
      {ftBoolean, "yes", false},
      {ftCurrency, FloatToValueText(1.25), 1.25},
      {ftTime, FloatToValueText(0.5), TVarDate{0.5}},
      {ftLargeint, "5000000000", int64_t{5000000000}},
      {ftBytes, "ab", TVarNull{}},
      {ftUnknown, "ab", TVarNull{}},
      {ftGuid, "{x}", TVarNull{}},
  };
  // Integer types read as int32 and non-numeric text reads as 0. A boolean is true only for "TRUE"
  // in any letter case. ftBytes, ftUnknown and ftGuid read as null.
  for (const Case& c : cases) {
    TLinkParamItem item;
    item.SetDataType(c.type);
    item.SetValueText(c.text);
    EXPECT_EQ(item.Value(), c.expected) << int(c.type) << " " << c.text;
  }
  TLinkParamItem nul;
  nul.SetAsInteger(5);
  nul.SetNull();
  // A null item reads as TVarNull, and as 0, empty and false through the typed getters, although
  // its text is kept.
  EXPECT_EQ(nul.Value(), TLinkVariant(TVarNull{}));
  EXPECT_EQ(nul.AsInteger(), 0);
  EXPECT_EQ(nul.AsString(), "");
  EXPECT_FALSE(nul.AsBoolean());
}

TEST(LinkParamItem, TypedAssignmentsAndReads) {
  TLinkParamItem item;
  item.SetNull();
  item.SetAsSmallInt(-2);
  // Each typed setter clears the null flag and sets its own data type.
  EXPECT_FALSE(item.IsNull());
  EXPECT_EQ(item.DataType(), ftSmallint);
  EXPECT_EQ(item.AsInteger(), -2);
  EXPECT_DOUBLE_EQ(item.AsFloat(), -2);
  EXPECT_TRUE(item.AsBoolean());

  item.SetAsLargeInt(int64_t{1} << 40);
  EXPECT_EQ(item.AsLargeInt(), int64_t{1} << 40);
  // 2^40 is outside int32, so AsInteger throws rather than truncating.
  EXPECT_THROW(item.AsInteger(), EConvertError);

  item.SetAsMemo("memo");
  EXPECT_EQ(item.DataType(), ftMemo);
  item.SetAsString("12");
  EXPECT_EQ(item.AsInteger(), 12);
  item.SetAsString("twelve");
  EXPECT_THROW(item.AsInteger(), EConvertError);
  EXPECT_THROW(item.AsFloat(), EConvertError);

  item.SetAsDate(38000);
  EXPECT_EQ(item.DataType(), ftDate);
  EXPECT_DOUBLE_EQ(item.AsDateTime(), 38000);
  item.SetAsTime(0.75);
  EXPECT_EQ(item.DataType(), ftTime);
  item.SetAsDateTime(38000.5);
  EXPECT_EQ(item.DataType(), ftDateTime);
  EXPECT_DOUBLE_EQ(item.AsDateTime(), 38000.5);

  item.SetAsBoolean(true);
  EXPECT_EQ(item.ValueText(), "True");
  EXPECT_TRUE(item.AsBoolean());

  TGuid guid{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  item.SetAsGuid(guid);
  EXPECT_EQ(item.ValueText(), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  EXPECT_EQ(item.DataType(), ftGuid);
  EXPECT_FALSE(item.IsNull());
  item.SetAsGuid(std::string_view("{short}"));
  // A string that is not a GUID makes the item null, and its display text is then the zero GUID
  // form.
  EXPECT_TRUE(item.IsNull());
  EXPECT_EQ(item.AsDisplayText(), "{00000000-0000-0000-0000-000000000000}");

  // Size only for types with a size, and never negative.
  item.SetDataType(ftInteger);
  item.SetSize(4);
  // ftInteger has no size, so the value is ignored; for ftString a negative size becomes 0.
  EXPECT_EQ(item.Size(), 0);
  item.SetDataType(ftString);
  item.SetSize(-1);
  EXPECT_EQ(item.Size(), 0);
  item.SetSize(30);
  EXPECT_EQ(item.Size(), 30);
}

class LinkParamItemText : public ::testing::Test {
 protected:
  // Every test in this fixture runs under German formats, with comma decimals and day.month.year
  // dates, restored when the fixture ends.
  ScopedFormatSettings settings_{test::GermanFormatSettings()};
};

TEST_F(LinkParamItemText, DisplaysByTypeInTheRegionalSettings) {
  const TDateTime when = EncodeDate(2004, 1, 5) + EncodeTime(14, 30, 0);
  struct Case {
    TFieldType type;
    std::string text;
    std::string display;
  } cases[] = {
      {ftFloat, FloatToValueText(7.5), "7,5"},
      {ftCurrency, FloatToValueText(-8), "-8"},
      {ftDate, FloatToValueText(when), "05.01.2004"},
      {ftTime, FloatToValueText(when), "14:30:00"},
      {ftDateTime, FloatToValueText(when), "05.01.2004 14:30:00"},
      {ftInteger, "42", "42"},
      {ftBlob, "\x00\x01"s, "\x00\x01"s},
  };
  for (const Case& c : cases) {
    TLinkParamItem item;
    item.SetDataType(c.type);
    item.SetValueText(c.text);
    // Float and currency use the decimal comma, and dates and times use the regional forms. Blob
    // text shows its raw bytes, and every null item displays as "".
    EXPECT_EQ(item.AsDisplayText(), c.display) << int(c.type);
    item.SetNull();
    EXPECT_EQ(item.AsDisplayText(), "");
  }
}

TEST_F(LinkParamItemText, SetAsTextParsesByType) {
  struct Case {
    TFieldType type;
    const char* input;
    std::string text;
    TFieldType after;
  } cases[] = {
      {ftUnknown, "abc", "abc", ftString},
      {ftSmallint, "12", "12", ftInteger},
      {ftAutoInc, "", "0", ftInteger},
      {ftLargeint, "5000000000", "5000000000", ftLargeint},
      {ftBoolean, " true ", "True", ftBoolean},
      {ftBoolean, "yes", "False", ftBoolean},
      {ftFloat, "7,5", FloatToValueText(7.5), ftFloat},
      {ftCurrency, "1,25", FloatToValueText(1.25), ftCurrency},
      {ftDate, "05.01.2004", FloatToValueText(EncodeDate(2004, 1, 5)), ftDate},
      {ftDate, "", "old", ftDate},
      {ftBlob, "b", "b", ftBlob},
      {ftMemo, "m", "m", ftMemo},
      {ftBytes, "ignored", "old", ftBytes},
  };
  for (const Case& c : cases) {
    TLinkParamItem item;
    item.SetValueText("old");
    item.SetDataType(c.type);
    item.SetNull();
    // SetAsText parses by the declared type and clears null. Small-integer and auto-increment
    // types become ftInteger, and an empty auto-increment reads as 0. An empty date or any ftBytes
    // input leaves the old text.
    item.SetAsText(c.input);
    EXPECT_EQ(item.ValueText(), c.text) << c.input;
    EXPECT_EQ(item.DataType(), c.after) << c.input;
    EXPECT_FALSE(item.IsNull()) << c.input;
  }

  for (TFieldType type : {ftInteger, ftFloat, ftDate, ftDateTime}) {
    TLinkParamItem item;
    item.SetName("Amount");
    item.SetDataType(type);
    item.SetValueText("old");
    try {
      // For these types, unparsable text throws with the item's name and leaves the text and type
      // unchanged.
      item.SetAsText("not a value");
      FAIL() << int(type);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Unable to call SetAsText for Amount");
    }
    EXPECT_EQ(item.ValueText(), "old");
    EXPECT_EQ(item.DataType(), type);
  }
}

}  // namespace
}  // namespace hourglide
