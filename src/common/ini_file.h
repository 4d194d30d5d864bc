#pragma once
// An INI file as the client and server keep their settings: section and key
// names match without regard to case, a missing file reads as empty, writing a
// key keeps every other line, key and section in its place. Flags are "1"/"0"
// (any non-zero integer reads as true); decimal numbers use the system's number
// notation; a value that does not convert gives the caller's default.
#include <cstdint>
#include <string>
#include <vector>

namespace hourglide {

class TIniFile {
 public:
  // Reads the file now; a missing or unreadable file gives an empty document.
  explicit TIniFile(std::string file_name);

  const std::string& FileName() const { return file_name_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) const;
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
  double ReadFloat(const std::string& section, const std::string& key, double fallback) const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names

  // Writers change the document and write the whole file at once (via a
  // temporary file renamed over the old one). Raise hourglide::Exception when
  // the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);

  // Between BeginUpdate and the matching EndUpdate the writers only change the
  // document; EndUpdate then writes the file once, so a group of values lands
  // together or not at all.
  void BeginUpdate();
  void EndUpdate();

  // The whole document as text, and replacing it from text (no write).
  std::string Text() const;
  void SetText(const std::string& text);

 private:
  // Line index of the section header, or -1.
  long FindSection(const std::string& section) const;
  // Line index of the key inside the section starting at header line `start`, or -1.
  long FindKey(long start, const std::string& key) const;
  // One past the last line of the section that starts at `start`.
  long SectionEnd(long start) const;
  void Changed();
  void Save() const;

  std::string file_name_;
  std::vector<std::string> lines_;
  bool crlf_ = false;  // the file came with CR LF line ends; keep them
  bool bom_ = false;   // the file began with a UTF-8 byte order mark; keep it
  int update_count_ = 0;
  bool dirty_ = false;
};

}  // namespace hourglide
