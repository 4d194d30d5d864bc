/*
 * Turns a filter text into a node tree and evaluates it against the dataset's current record.
 * Lexer makes tokens, and Parser builds the tree with OR binding loosest, then AND, NOT and
 * comparisons. Compiler then resolves field names, rejects types that cannot be compared and
 * rewrites nodes: a bare boolean field becomes field <> False, NULL comparisons become blank
 * tests, 'ab*' becomes a prefix node, and constants take the field's type. Evaluator walks the
 * compiled tree under the dataset's filter options. TLinkFilterTreeReader parses and compiles once
 * when constructed and evaluates on each call. RewriteConstraint renames the field referred to in
 * a constraint text.
 */
#include "datasets/engine/link_filter.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "common/exceptions.h"
#include "common/format_settings.h"
#include "common/number_text.h"
#include "common/text.h"
#include "datasets/engine/dataset.h"

namespace hourglide {
namespace filter {

// Node kinds and operators keep the platform's codes, which the evaluation
// failure messages print.
enum class NodeKind { nodeNULL = 0, nodeUNARY = 1, nodeBINARY = 2, nodeCOMPARE = 3, nodeFIELD = 4, nodeCONST = 5,
                      nodeLIST = 9, nodeEXTENDED = 11 };
enum class Op {
  coNOTDEFINED = 0,
  coISBLANK = 1,
  coNOTBLANK = 2,
  coEQ = 3,
  coNE = 4,
  coGT = 5,
  coLT = 6,
  coGE = 7,
  coLE = 8,
  coNOT = 9,
  coAND = 10,
  coOR = 11,
  coLIKE = 30,
  coIN = 31,
};

struct Node {
  NodeKind kind = NodeKind::nodeNULL;
  Op op = Op::coNOTDEFINED;
  // A unary node uses only left, a binary or compare node uses left and right, and IN uses left
  // plus list.
  std::unique_ptr<Node> left, right;
  std::vector<std::unique_ptr<Node>> list;  // elements of IN
  // nodeFIELD: the name as written, resolved to a field when compiled.
  std::string name;
  // This stays null until Compiler resolves it, and Evaluator dereferences it, so a tree must be
  // compiled before it is evaluated.
  TField* field = nullptr;
  // nodeCONST: the value; text keeps what was written for messages.
  Variant value;
  std::string text;
  // This marks a quoted constant, as opposed to a number, TRUE, FALSE or NULL. ConvertConstant and
  // MakeExtended read it.
  bool isText = false;
  // nodeEXTENDED: the constant without its trailing "*".
  size_t partialLength = 0;
};

namespace {

using NodePtr = std::unique_ptr<Node>;

// Every lexing, parsing, compiling and evaluation error is raised as EDatabaseError.
[[noreturn]] void Fail(const std::string& message) { throw EDatabaseError(message); }

// --- Tokens ---------------------------------------------------------------------------------

enum class Tok {
  End,
  Name,
  Text,
  Number,
  LParen,
  RParen,
  Comma,
  // Eq through Ge must stay in this order, because ParseComparison maps them to operators by their
  // distance from Eq.
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Plus,
  Minus,
  Star,
  Slash,
  kwOr,
  kwAnd,
  kwNot,
  kwLike,
  kwIn,
  kwIs,
  kwNull,
  kwTrue,
  kwFalse,
};

struct Token {
  Tok kind = Tok::End;
  std::string text;  // as written (names and literals without their quotes)
};

// Bytes above 127 are taken as name characters, so names with non-ASCII bytes need no brackets.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c > 127; }
bool IsNamePart(unsigned char c) { return std::isalnum(c) || c == '_' || c > 127; }

class Lexer {
 public:
  // The regional decimal separator is read once, when the lexer is built.
  explicit Lexer(const std::string& text) : s_(text), decimal_(FormatSettings().DecimalSeparator) {}

  Token Next() {
    SkipBlanks();
    Token t;
    if (pos_ >= s_.size()) {
      prevOperand_ = false;
      return t;
    }
    char c = s_[pos_];
    unsigned char uc = static_cast<unsigned char>(c);
    if (c == '\'' || c == '"') {
      t.kind = Tok::Text;
      t.text = Quoted(c);
    } else if (c == '[') {
      // A bracketed name may hold spaces and any character except ']', and it is never taken as a
      // keyword.
      size_t close = s_.find(']', pos_ + 1);
      if (close == std::string::npos) Fail("Unterminated field name");
      t.kind = Tok::Name;
      t.text = s_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
    } else if (NumberStart(pos_) || (c == '-' && !prevOperand_ && NumberStart(pos_ + 1))) {
      size_t start = pos_++;
      while (pos_ < s_.size() && IsDigit(pos_)) ++pos_;
      t.kind = Tok::Number;
      t.text = s_.substr(start, pos_ - start);
    } else if (IsNameStart(uc)) {
      size_t start = pos_++;
      while (pos_ < s_.size() && IsNamePart(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      t.text = s_.substr(start, pos_ - start);
      // Words are matched to keywords without regard to case, so "and" is kwAnd. A field named And
      // must be written [And].
      t.kind = Keyword(t.text);
    } else {
      ++pos_;
      t.text = std::string(1, c);
      switch (c) {
        case '(': t.kind = Tok::LParen; break;
        case ')': t.kind = Tok::RParen; break;
        case ',': t.kind = Tok::Comma; break;
        case '=': t.kind = Tok::Eq; break;
        case '+': t.kind = Tok::Plus; break;
        case '-': t.kind = Tok::Minus; break;
        case '*': t.kind = Tok::Star; break;
        case '/': t.kind = Tok::Slash; break;
        case '<':
          t.kind = Tok::Lt;
          if (pos_ < s_.size() && s_[pos_] == '>') {
            t.kind = Tok::Ne;
            t.text = "<>";
            ++pos_;
          } else if (pos_ < s_.size() && s_[pos_] == '=') {
            t.kind = Tok::Le;
            t.text = "<=";
            ++pos_;
          }
          break;
        case '>':
          t.kind = Tok::Gt;
          if (pos_ < s_.size() && s_[pos_] == '=') {
            t.kind = Tok::Ge;
            t.text = ">=";
            ++pos_;
          }
          break;
        default:
          Fail("Invalid filter expression character: '" + t.text + "'");
      }
    }
    // This records whether the token just read can end an operand, which decides how a following
    // '-' is read.
    prevOperand_ = t.kind == Tok::Name || t.kind == Tok::Text || t.kind == Tok::Number || t.kind == Tok::RParen ||
                   t.kind == Tok::kwNull || t.kind == Tok::kwTrue || t.kind == Tok::kwFalse;
    return t;
  }

 private:
  // A digit, or a decimal separator followed by one.
  bool NumberStart(size_t i) const {
    if (i >= s_.size()) return false;
    if (std::isdigit(static_cast<unsigned char>(s_[i]))) return true;
    // This lets a number begin with a separator, as in ".5".
    return IsDigit(i) && i + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i + 1]));
  }

  bool IsDigit(size_t i) const {
    char c = s_[i];
    // The regional decimal separator, and the point whatever the region.
    return std::isdigit(static_cast<unsigned char>(c)) || c == decimal_ || c == '.';
  }

  void SkipBlanks() {
    for (;;) {
      while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
      if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '*') {
        size_t end = s_.find("*/", pos_ + 2);
        pos_ = end == std::string::npos ? s_.size() : end + 2;
        continue;
      }
      return;
    }
  }

  // A literal in single (or double) quotes; the quote doubled stands for itself.
  std::string Quoted(char quote) {
    std::string out;
    size_t i = pos_ + 1;
    for (;;) {
      if (i >= s_.size()) Fail("Unterminated string constant");
      if (s_[i] == quote) {
        if (i + 1 < s_.size() && s_[i + 1] == quote) {
          out += quote;
          i += 2;
          continue;
        }
        break;
      }
      out += s_[i++];
    }
    pos_ = i + 1;
    // Constants longer than 256 characters are cut to 256.
    if (out.size() > 256) out.resize(256);
    return out;
  }

  static Tok Keyword(const std::string& word) {
    static const std::pair<const char*, Tok> words[] = {
        {"OR", Tok::kwOr},     {"AND", Tok::kwAnd},   {"NOT", Tok::kwNot},   {"LIKE", Tok::kwLike},
        {"IN", Tok::kwIn},     {"IS", Tok::kwIs},     {"NULL", Tok::kwNull}, {"TRUE", Tok::kwTrue},
        {"FALSE", Tok::kwFalse}};
    for (const auto& [w, tok] : words)
      if (SameText(word, w)) return tok;
    return Tok::Name;
  }

  const std::string& s_;
  size_t pos_ = 0;
  char decimal_;
  bool prevOperand_ = false;
};

// --- Parser --------------------------------------------------------------------------------

NodePtr MakeNode(NodeKind kind, Op op, NodePtr left = nullptr, NodePtr right = nullptr) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  n->op = op;
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

class Parser {
 public:
  // tok_ always holds the lookahead token, so the first one is read here.
  explicit Parser(const std::string& text) : lexer_(text) { Advance(); }

  NodePtr ParseAll() {
    NodePtr root = ParseExpr();
    // Text left over after a full expression fails. For example, "a = 1 b" fails at "b".
    if (tok_.kind != Tok::End) Fail("Filter expression incorrectly terminated at " + Describe());
    return root;
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }

  std::string Describe() const { return tok_.kind == Tok::End ? "end of expression" : tok_.text; }

  // Precedence comes from the call depth, so "a OR b AND c" parses as a OR (b AND c).
  NodePtr ParseExpr() {
    NodePtr left = ParseAnd();
    while (tok_.kind == Tok::kwOr) {
      Advance();
      left = MakeNode(NodeKind::nodeBINARY, Op::coOR, std::move(left), ParseAnd());
    }
    return left;
  }

  NodePtr ParseAnd() {
    NodePtr left = ParseNot();
    while (tok_.kind == Tok::kwAnd) {
      Advance();
      left = MakeNode(NodeKind::nodeBINARY, Op::coAND, std::move(left), ParseNot());
    }
    return left;
  }

  NodePtr ParseNot() {
    if (tok_.kind == Tok::kwNot) {
      Advance();
      // NOT calls itself, so "NOT NOT x" nests.
      return MakeNode(NodeKind::nodeUNARY, Op::coNOT, ParseNot());
    }
    return ParseComparison();
  }

  void CheckArithmetic() const {
    if (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus || tok_.kind == Tok::Star || tok_.kind == Tok::Slash)
      Fail("Arithmetic in filter expressions not supported");
  }

  NodePtr ParseComparison() {
    NodePtr left = ParseOperand();
    CheckArithmetic();
    bool negate = false;
    if (tok_.kind == Tok::kwNot) {
      // "x NOT LIKE y" and "x NOT IN (...)" read as NOT applied to the test.
      negate = true;
      Advance();
      // After an operand, NOT may only come before LIKE or IN. "x NOT = 1" fails here.
      if (tok_.kind != Tok::kwLike && tok_.kind != Tok::kwIn) Fail("Invalid use of keyword");
    }
    NodePtr result;
    switch (tok_.kind) {
      case Tok::Eq:
      case Tok::Ne:
      case Tok::Lt:
      case Tok::Gt:
      case Tok::Le:
      case Tok::Ge: {
        static const Op ops[] = {Op::coEQ, Op::coNE, Op::coLT, Op::coGT, Op::coLE, Op::coGE};
        // For example, Gt is three places after Eq, so it picks ops[3], which is coGT.
        Op op = ops[static_cast<int>(tok_.kind) - static_cast<int>(Tok::Eq)];
        Advance();
        NodePtr right = ParseOperand();
        CheckArithmetic();
        result = MakeNode(NodeKind::nodeCOMPARE, op, std::move(left), std::move(right));
        break;
      }
      case Tok::kwLike: {
        Advance();
        NodePtr right = ParseOperand();
        CheckArithmetic();
        result = MakeNode(NodeKind::nodeBINARY, Op::coLIKE, std::move(left), std::move(right));
        break;
      }
      case Tok::kwIn: {
        Advance();
        if (tok_.kind != Tok::LParen) Fail("'(' expected but " + Describe() + " found");
        Advance();
        // The list may not be empty. Each element is a full expression, parsed up to a comma or
        // ')'.
        if (tok_.kind == Tok::RParen) Fail("IN predicate list may not be empty");
        result = MakeNode(NodeKind::nodeBINARY, Op::coIN, std::move(left));
        for (;;) {
          result->list.push_back(ParseExpr());
          if (tok_.kind == Tok::Comma) {
            Advance();
            continue;
          }
          if (tok_.kind == Tok::RParen) break;
          Fail("')' or ',' expected but " + Describe() + " found");
        }
        Advance();
        break;
      }
      case Tok::kwIs: {
        Advance();
        Op op = Op::coISBLANK;
        if (tok_.kind == Tok::kwNot) {
          op = Op::coNOTBLANK;
          Advance();
        }
        if (tok_.kind != Tok::kwNull) Fail("Invalid use of keyword");
        Advance();
        // IS returns directly, so the negate path never wraps it.
        return MakeNode(NodeKind::nodeUNARY, op, std::move(left));
      }
      default:
        // An operand with no operator after it is returned as it stands and is later compiled as a
        // truth value.
        return left;
    }
    if (negate) return MakeNode(NodeKind::nodeUNARY, Op::coNOT, std::move(result));
    return result;
  }

  NodePtr ParseOperand() {
    NodePtr n;
    switch (tok_.kind) {
      case Tok::Name:
        n = MakeNode(NodeKind::nodeFIELD, Op::coNOTDEFINED);
        n->name = tok_.text;
        break;
      case Tok::Text:
        n = MakeNode(NodeKind::nodeCONST, Op::coNOTDEFINED);
        n->value = Variant(tok_.text);
        n->text = tok_.text;
        n->isText = true;
        break;
      case Tok::Number:
        n = MakeNode(NodeKind::nodeCONST, Op::coNOTDEFINED);
        n->text = tok_.text;
        n->value = NumberValue(tok_.text);
        break;
      case Tok::kwNull:
        n = MakeNode(NodeKind::nodeCONST, Op::coNOTDEFINED);
        // The value stays null, which is how IsNullConst recognises NULL.
        n->text = "NULL";
        break;
      case Tok::kwTrue:
      case Tok::kwFalse:
        n = MakeNode(NodeKind::nodeCONST, Op::coNOTDEFINED);
        n->text = tok_.text;
        n->value = Variant(tok_.kind == Tok::kwTrue);
        break;
      case Tok::LParen: {
        Advance();
        // The closing ')' is consumed by the Advance after the switch.
        n = ParseExpr();
        if (tok_.kind != Tok::RParen) Fail("')' expected but " + Describe() + " found");
        break;
      }
      case Tok::Plus:
      case Tok::Minus:
      case Tok::Star:
      case Tok::Slash:
        Fail("Arithmetic in filter expressions not supported");
      case Tok::kwOr:
      case Tok::kwAnd:
      case Tok::kwNot:
      case Tok::kwLike:
      case Tok::kwIn:
      case Tok::kwIs:
        Fail("Invalid use of keyword");
      default:
        Fail("Expression expected but " + Describe() + " found");
    }
    Advance();
    return n;
  }

  static Variant NumberValue(const std::string& text) {
    std::string normal;
    int separators = 0;
    for (char c : text) {
      if (c == '.' || c == FormatSettings().DecimalSeparator) {
        normal += '.';
        ++separators;
      } else {
        normal += c;
      }
    }
    // Without a separator an int64 is tried first, and a value too large for it falls back to
    // double. For example, "12" gives the integer 12, and "1,5" with ',' as the separator is
    // normalised to "1.5" and gives 1.5.
    if (separators == 0) {
      int64_t i = 0;
      if (TryStrToInt64(normal, i)) return Variant(i);
    }
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = '.';
    double d = 0;
    // More than one separator, or text that still does not parse with '.' as the separator, fails.
    if (separators > 1 || !TryStrToFloat(normal, d, fs)) Fail("Constant is not correct type " + text);
    return Variant(d);
  }

  Lexer lexer_;
  Token tok_;
};

// --- Adjusting the tree for the data set ----------------------------------------------------


Op Mirror(Op op) {
  // Used when a constant on the left is swapped to the right, so the comparison keeps its meaning.
  switch (op) {
    case Op::coGT: return Op::coLT;
    case Op::coLT: return Op::coGT;
    case Op::coGE: return Op::coLE;
    case Op::coLE: return Op::coGE;
    default: return op;
  }
}

bool IsNullConst(const Node& n) { return n.kind == NodeKind::nodeCONST && n.value.isNull(); }

// Types a filter cannot compare (bytes, blobs, memos, graphics, OLE, binary).
bool IsUncomparable(TFieldType t) { return t == ftBytes || (t >= ftBlob && t <= ftTypedBinary) || t == ftOraBlob || t == ftOraClob; }

bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// Reads a constant text as a value for a date, time or date-time field.
// yyyy-MM-dd is tried first so that texts written by the program read the same
// under every regional format; then the regional format.
Variant DateConstant(const std::string& text, TFieldType type) {
  std::string s = Trim(text);
  TDateTime d = 0;
  switch (type) {
    case ftDate:
      if (TryParseIsoDateTime(s, d) || TryStrToDate(s, d) || TryStrToDateTime(s, d)) return Variant::FromDateTime(d);
      Fail("'" + text + "' is not a valid date");
    case ftTime:
      if (TryStrToTime(s, d)) return Variant::FromDateTime(d);
      Fail("'" + text + "' is not a valid time");
    default:
      if (TryParseIsoDateTime(s, d) || TryStrToDateTime(s, d)) return Variant::FromDateTime(d);
      Fail("'" + text + "' is not a valid date and time");
  }
}

// Gives a constant compared with a field the field's type.
void ConvertConstant(Node& c, const TField& field) {
  // Null constants are left alone, since they are turned into blank tests elsewhere.
  if (c.value.isNull()) return;
  TFieldType t = field.DataType();
  const std::string& text = c.text;
  if (IsStringFieldType(t) || IsBlobFieldType(t)) {
    // A number or TRUE/FALSE compared with a text field becomes text. A number keeps its written
    // form, so 007 stays "007".
    if (!c.isText) c.value = Variant(c.value.kind() == Variant::Kind::Boolean ? c.value.asString() : text);
    return;
  }
  if (IsIntegerType(t) || IsFloatType(t)) {
    // TRUE or FALSE cannot be compared with a number field.
    if (c.value.kind() == Variant::Kind::Boolean) Fail("Constant is not correct type " + text);
    if (c.isText) {
      std::string s = Trim(text);
      int64_t i = 0;
      double d = 0;
      // An integer field tries an integer first, so '2.5' against an integer field becomes the
      // float 2.5.
      if (IsIntegerType(t) && TryStrToInt64(s, i))
        c.value = Variant(i);
      else if (TryStrToFloat(s, d))
        c.value = Variant(d);
      else
        Fail("Constant is not correct type " + text);
    }
    // A float-family field always gets a float constant, so 3 becomes 3.0.
    if (IsFloatType(t)) c.value = Variant(c.value.asFloat());
    return;
  }
  if (t == ftBoolean) {
    if (c.value.kind() == Variant::Kind::Boolean) return;
    // A boolean field accepts TRUE/FALSE or the texts 'True'/'False' in any case, with surrounding
    // blanks trimmed.
    if (c.isText && SameText(Trim(text), "True")) {
      c.value = Variant(true);
    } else if (c.isText && SameText(Trim(text), "False")) {
      c.value = Variant(false);
    } else {
      Fail("Constant is not correct type " + text);
    }
    return;
  }
  if (IsDateType(t)) {
    if (c.value.kind() == Variant::Kind::Boolean) Fail("Constant is not correct type " + text);
    if (c.isText)
      c.value = DateConstant(text, t);
    else
      c.value = Variant::FromDateTime(c.value.asFloat());
  }
}

class Compiler {
 public:
  explicit Compiler(TDataSet* ds) : ds_(ds) {}

  // boolContext: the node's value is used as a truth value (whole expression,
  // operand of AND, OR, NOT).
  void Compile(NodePtr& n, bool boolContext) {
    switch (n->kind) {
      case NodeKind::nodeFIELD:
        Resolve(*n);
        if (boolContext) {
          // A bare field used as a truth value must be boolean and is rewritten as field <> False.
          // A null value therefore fails the filter, since <> with null is false.
          if (n->field->DataType() != ftBoolean) Fail("Type mismatch in expression");
          auto f = MakeNode(NodeKind::nodeCONST, Op::coNOTDEFINED);
          f->value = Variant(false);
          f->text = "False";
          n = MakeNode(NodeKind::nodeCOMPARE, Op::coNE, std::move(n), std::move(f));
        }
        return;
      case NodeKind::nodeCONST:
        // A constant used as a truth value must be TRUE or FALSE, so a filter of just 1 fails.
        if (boolContext && n->value.kind() != Variant::Kind::Boolean) Fail("Type mismatch in expression");
        return;
      case NodeKind::nodeUNARY:
        // Blank tests read any field, blobs included.
        Compile(n->left, n->op == Op::coNOT);
        return;
      case NodeKind::nodeBINARY:
        if (n->op == Op::coAND || n->op == Op::coOR) {
          Compile(n->left, true);
          Compile(n->right, true);
        } else if (n->op == Op::coLIKE) {
          CompileLike(n);
        } else {
          // Any binary operator other than AND, OR and LIKE can only be IN here.
          CompileIn(*n);
        }
        return;
      case NodeKind::nodeCOMPARE:
        CompileCompare(n);
        return;
      // Other node kinds, such as prefix nodes, are left unchanged.
      default:
        return;
    }
  }

 private:
  void Resolve(Node& n) {
    n.field = ds_->FindField(n.name);
    if (!n.field) Fail("Field '" + n.name + "' not found");
  }

  static void CheckComparable(const Node& n) {
    if (n.kind == NodeKind::nodeFIELD && IsUncomparable(n.field->DataType())) Fail("Type mismatch in expression");
  }

  static bool IsTextConst(const Node& n) { return n.kind == NodeKind::nodeCONST && n.isText; }

  void CompileCompare(NodePtr& n) {
    Compile(n->left, false);
    Compile(n->right, false);
    // For example, "5 < Qty" becomes "Qty > 5".
    if (n->left->kind == NodeKind::nodeCONST && n->right->kind == NodeKind::nodeFIELD) {
      std::swap(n->left, n->right);
      n->op = Mirror(n->op);
    }
    // "= NULL" becomes IS NULL and "<> NULL" becomes IS NOT NULL. Any other operator with NULL
    // fails.
    if (IsNullConst(*n->right) || IsNullConst(*n->left)) {
      if (n->op != Op::coEQ && n->op != Op::coNE) Fail("NULL only allowed with '=' and '<>'");
      NodePtr operand = IsNullConst(*n->right) ? std::move(n->left) : std::move(n->right);
      n = MakeNode(NodeKind::nodeUNARY, n->op == Op::coEQ ? Op::coISBLANK : Op::coNOTBLANK, std::move(operand));
      return;
    }
    if (n->left->kind == NodeKind::nodeFIELD && IsTextConst(*n->right) && n->right->text.empty() &&
        (n->op == Op::coEQ || n->op == Op::coNE)) {
      // An empty text is stored as null, so comparing with '' asks for blank.
      n = MakeNode(NodeKind::nodeUNARY, n->op == Op::coEQ ? Op::coISBLANK : Op::coNOTBLANK, std::move(n->left));
      return;
    }
    CheckComparable(*n->left);
    CheckComparable(*n->right);
    // A comparison that does not start with a field, such as two constants, gets no type
    // conversion.
    if (n->left->kind != NodeKind::nodeFIELD) return;
    Node& c = *n->right;
    // "= 'Sm*'" becomes a prefix test. When MakeExtended declines, the constant is converted as
    // usual.
    if (IsTextConst(c) && (n->op == Op::coEQ || n->op == Op::coNE) && MakeExtended(n)) return;
    if (c.kind == NodeKind::nodeCONST) ConvertConstant(c, *n->left->field);
    // Two fields must belong to the same family: numbers, dates, booleans, or everything else.
    // Integer against Float is allowed, but Integer against Date fails.
    if (c.kind == NodeKind::nodeFIELD) CheckFieldPair(*n->left->field, *c.field);
  }

  // 'ab*' compared with = , <> or LIKE: a comparison of the beginning.
  static bool MakeExtended(NodePtr& n) {
    Node& c = *n->right;
    // At least one character must come before the '*', so '*' on its own stays a literal.
    if (!IsTextConst(c) || c.text.size() < 2 || c.text.back() != '*') return false;
    auto e = MakeNode(NodeKind::nodeEXTENDED, n->op, std::move(n->left));
    e->text = c.text.substr(0, c.text.size() - 1);
    e->partialLength = e->text.size();
    // The constant node is dropped, and its text minus the star lives on in the new node.
    n = std::move(e);
    return true;
  }

  static void CheckFieldPair(const TField& a, const TField& b) {
    auto family = [](TFieldType t) {
      if (IsIntegerType(t) || IsFloatType(t)) return 1;
      if (IsDateType(t)) return 2;
      if (t == ftBoolean) return 3;
      return 0;
    };
    if (family(a.DataType()) != family(b.DataType())) Fail("Type mismatch in expression");
  }

  void CompileLike(NodePtr& n) {
    Compile(n->left, false);
    Compile(n->right, false);
    if (IsNullConst(*n->left) || IsNullConst(*n->right)) Fail("NULL only allowed with '=' and '<>'");
    CheckComparable(*n->left);
    CheckComparable(*n->right);
    // LIKE with a field on the left and a starred text becomes a prefix node. Any other LIKE stays
    // binary and is tested as a prefix during evaluation.
    if (n->left->kind == NodeKind::nodeFIELD) MakeExtended(n);
  }

  void CompileIn(Node& n) {
    Compile(n.left, false);
    if (IsNullConst(*n.left)) Fail("NULL only allowed with '=' and '<>'");
    CheckComparable(*n.left);
    for (NodePtr& e : n.list) {
      Compile(e, false);
      if (IsNullConst(*e)) Fail("NULL only allowed with '=' and '<>'");
      CheckComparable(*e);
      // List constants are converted to the left field's type, but no element becomes a prefix
      // test.
      if (n.left->kind == NodeKind::nodeFIELD && e->kind == NodeKind::nodeCONST) ConvertConstant(*e, *n.left->field);
    }
  }

  TDataSet* ds_;
};

// --- Evaluation -------------------------------------------------------------------------------

bool Truth(const Variant& v) { return v.kind() == Variant::Kind::Boolean && v.asBoolean(); }

// The key stops at seconds, so two values that differ only in milliseconds compare equal.
std::string DateKey(TDateTime value) {
  int y, m, d, h, n, s, ms;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, m, d, h, n, s);
  return buf;
}

class Evaluator {
 public:
  // The options are read when the evaluator is built, and Evaluate builds one per call, so changed
  // options apply to the next evaluation.
  explicit Evaluator(const TDataSet& ds)
      : caseInsensitive_(ds.FilterOptions().Contains(TFilterOption::foCaseInsensitive)),
        noPartial_(ds.FilterOptions().Contains(TFilterOption::foNoPartialCompare)) {}

  Variant Eval(const Node& n) const {
    switch (n.kind) {
      case NodeKind::nodeFIELD:
        // The field's value is read at evaluation time, so it reflects the record that is current
        // then.
        return n.field->Value();
      case NodeKind::nodeCONST:
        return n.value;
      case NodeKind::nodeUNARY:
        return Unary(n);
      case NodeKind::nodeBINARY:
      case NodeKind::nodeCOMPARE:
        return Binary(n);
      case NodeKind::nodeEXTENDED:
        return Extended(n);
      default:
        Fail("Missing nodeType Filter Eval:" + std::to_string(static_cast<int>(n.kind)));
    }
  }

 private:
  Variant Unary(const Node& n) const {
    switch (n.op) {
      case Op::coISBLANK:
      case Op::coNOTBLANK: {
        Variant v = Eval(*n.left);
        // Blank means null or an empty text. A value of spaces is not blank.
        bool blank = v.isNull() || v.asString().empty();
        return Variant(n.op == Op::coISBLANK ? blank : !blank);
      }
      case Op::coNOT:
        // NOT of a null or non-boolean gives true, because Truth gives false for anything but a
        // boolean true.
        return Variant(!Truth(Eval(*n.left)));
      default:
        Fail("Missing Unary Filter Eval:" + std::to_string(static_cast<int>(n.op)));
    }
  }

  bool Equal(const Variant& l, const Variant& r) const {
    if (l.isNull() || r.isNull()) return false;
    // A text or float on the left is compared as right-trimmed text, so "abc " equals "abc". Case
    // is ignored only with foCaseInsensitive.
    if (l.kind() == Variant::Kind::String || l.kind() == Variant::Kind::Float) {
      std::string a = TrimRight(l.asString());
      std::string b = TrimRight(r.asString());
      return caseInsensitive_ ? SameText(a, b) : a == b;
    }
    // Date-times are compared down to the second through DateKey.
    if (l.kind() == Variant::Kind::DateTime) return DateKey(l.asDateTime()) == DateKey(r.asDateTime());
    return ValuesEqual(l, r);
  }

  Variant Binary(const Node& n) const {
    switch (n.op) {
      case Op::coAND:
        // C++ && and || stop early, so the right side is not evaluated once the left decides the
        // result.
        return Variant(Truth(Eval(*n.left)) && Truth(Eval(*n.right)));
      case Op::coOR:
        return Variant(Truth(Eval(*n.left)) || Truth(Eval(*n.right)));
      default:
        break;
    }
    Variant l = Eval(*n.left);
    try {
      switch (n.op) {
        case Op::coEQ:
          return Variant(Equal(l, Eval(*n.right)));
        case Op::coNE: {
          Variant r = Eval(*n.right);
          // Null on either side makes both = and <> false.
          if (l.isNull() || r.isNull()) return Variant(false);
          return Variant(!Equal(l, r));
        }
        case Op::coGT:
        case Op::coLT:
        case Op::coGE:
        case Op::coLE: {
          Variant r = Eval(*n.right);
          if (l.isNull() || r.isNull()) return Variant(false);
          int c = CompareValues(l, r);
          switch (n.op) {
            case Op::coGT: return Variant(c > 0);
            case Op::coLT: return Variant(c < 0);
            case Op::coGE: return Variant(c >= 0);
            default: return Variant(c <= 0);
          }
        }
        case Op::coLIKE: {
          Variant r = Eval(*n.right);
          if (l.isNull() || r.isNull()) return Variant(false);
          std::string pattern = r.asString();
          while (!pattern.empty() && pattern.back() == '\0') pattern.pop_back();
          return Variant(l.asString().compare(0, pattern.size(), pattern) == 0);
        }
        case Op::coIN:
          for (const auto& e : n.list)
            if (Equal(l, Eval(*e))) return Variant(true);
          return Variant(false);
        default:
          break;
      }
    } catch (const EConvertError& e) {
      // Conversion errors are raised again as EDatabaseError with the same message.
      Fail(e.Message());
    }
    Fail("Missing Binary Filter Eval:" + std::to_string(static_cast<int>(n.op)));
  }

  bool SameStart(const std::string& value, const std::string& prefix) const {
    // A value shorter than the prefix yields a shorter head, which cannot match.
    std::string head = value.substr(0, prefix.size());
    return caseInsensitive_ ? SameText(head, prefix) : head == prefix;
  }

  Variant Extended(const Node& n) const {
    if (n.op != Op::coEQ && n.op != Op::coNE && n.op != Op::coLIKE)
      Fail("Missing Extended Filter Eval:" + std::to_string(static_cast<int>(n.op)));
    // A null field never matches, and that holds for <> too.
    if (n.left->field->IsNull()) return Variant(false);
    std::string value = n.left->field->AsString();
    std::string constant = n.text;
    while (!constant.empty() && constant.back() == '\0') constant.pop_back();
    bool match;
    if (n.op == Op::coLIKE) {
      // With foNoPartialCompare the star is literal. For example, Name = 'Sm*' then matches only a
      // value that reads "Sm*", not "Smith".
      match = SameStart(value, noPartial_ ? constant + "*" : constant);
    } else if (noPartial_) {
      std::string a = TrimRight(value), b = TrimRight(constant + "*");
      match = caseInsensitive_ ? SameText(a, b) : a == b;
    } else {
      match = SameStart(value, constant);
    }
    // <> negates the match only after the null check above.
    return Variant(n.op == Op::coNE ? !match : match);
  }

  bool caseInsensitive_;
  bool noPartial_;
};

}  // namespace
}  // namespace filter

TLinkFilterTreeReader::TLinkFilterTreeReader(TDataSet* dataSet, const std::string& text)
    : FDataSet(dataSet), FText(text) {
  // Parsing and compiling both happen here, so a bad expression or an unknown field throws from
  // the constructor.
  filter::Parser parser(text);
  FRoot = parser.ParseAll();
  filter::Compiler(dataSet).Compile(FRoot, true);
}

TLinkFilterTreeReader::~TLinkFilterTreeReader() = default;

Variant TLinkFilterTreeReader::Evaluate() const { return filter::Evaluator(*FDataSet).Eval(*FRoot); }

// Only a boolean true accepts the record. Null and non-boolean results reject it.
bool TLinkFilterTreeReader::Accepts() const { return filter::Truth(Evaluate()); }

// --- Custom constraints ---------------------------------------------------------------------------

namespace {

bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '\'' || (c >= '`' && c <= 'z') || c > 127;
}

bool IsKeyword(const std::string& word) {
  // These are the same words the lexer treats as keywords.
  static const char* const keywords[] = {"OR", "TRUE", "FALSE", "AND", "NOT", "LIKE", "IN", "IS", "NULL"};
  for (const char* k : keywords)
    if (SameText(word, k)) return true;
  return false;
}

struct Word {
  size_t start, length;
  std::string text;  // for a bracketed name, the name inside
  bool bracketed;
};

// Words outside quoted text, in order.
std::vector<Word> ScanWords(const std::string& s) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // Quoted text is skipped whole, and an unclosed quote skips the rest of the text.
    if (c == '\'' || c == '"') {
      size_t close = s.find(c, i + 1);
      i = close == std::string::npos ? s.size() : close + 1;
      continue;
    }
    if (c == '[') {
      size_t close = s.find(']', i + 1);
      // An unclosed bracket ends the scan, so later words are not seen.
      if (close == std::string::npos) break;
      words.push_back({i, close + 1 - i, s.substr(i + 1, close - i - 1), true});
      i = close + 1;
      continue;
    }
    // An apostrophe opens quoted text, so inside a word it ends it.
    if (IsWordChar(static_cast<unsigned char>(c)) && c != '\'') {
      size_t start = i;
      while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i])) && s[i] != '\'') ++i;
      words.push_back({start, i - start, s.substr(start, i - start), false});
      continue;
    }
    ++i;
  }
  return words;
}

// Words without a letter, such as numbers, cannot be field references.
bool HasLetter(const std::string& w) {
  for (unsigned char c : w)
    if (std::isalpha(c) || c == '_' || c > 127) return true;
  return false;
}

bool NeedsBrackets(const std::string& name) {
  // Brackets are needed for an empty name, a bad first character, any character that is not a name
  // character, or a keyword. For example, "Unit Price" becomes "[Unit Price]".
  if (name.empty() || !filter::IsNameStart(static_cast<unsigned char>(name[0]))) return true;
  for (unsigned char c : name)
    if (!filter::IsNamePart(c)) return true;
  return IsKeyword(name);
}

}  // namespace

// The first word that is a bracketed word or a non-keyword, and that has a letter, is taken as the
// field, and every occurrence of it is replaced. For example, "Qty > 0 AND qty < 10" with
// fieldName Amount becomes "Amount > 0 AND Amount < 10".
std::string RewriteConstraint(const std::string& constraint, const std::string& fieldName) {
  std::vector<Word> words = ScanWords(constraint);
  const Word* reference = nullptr;
  for (const Word& w : words) {
    if ((!w.bracketed && IsKeyword(w.text)) || !HasLetter(w.text)) continue;
    reference = &w;
    break;
  }
  // The text is returned unchanged when it has no field word or already names fieldName, in any
  // case.
  if (!reference || SameText(reference->text, fieldName)) return constraint;
  std::string replacement = NeedsBrackets(fieldName) ? "[" + fieldName + "]" : fieldName;
  std::string target = reference->text;
  std::string out;
  size_t pos = 0;
  for (const Word& w : words) {
    // Matches ignore case and skip unbracketed keywords. A bracketed word's span includes its
    // brackets, so the brackets are replaced too.
    if (!SameText(w.text, target) || (!w.bracketed && IsKeyword(w.text))) continue;
    out.append(constraint, pos, w.start - pos);
    out += replacement;
    pos = w.start + w.length;
  }
  // Whatever follows the last replaced word is copied unchanged.
  out.append(constraint, pos, std::string::npos);
  return out;
}

}  // namespace hourglide
