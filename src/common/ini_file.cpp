/*
 * Keeps an INI file as its list of lines, so an edit touches only the lines it must and everything
 * else is written back unchanged. The constructor loads the file, noting a UTF-8 byte order mark
 * and CR LF line ends so that Save and Text can restore them. Readers find a header with
 * FindSection, then a key between it and SectionEnd with FindKey, matching names without regard to
 * case. Every writer edits lines_ and then calls Changed, which saves at once unless a BeginUpdate
 * is open; in that case it only marks the document dirty for the outermost EndUpdate. Save
 * replaces the file through a temporary file that is renamed over it.
 */
#include "common/ini_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"

namespace hourglide {

namespace {

bool IsSectionLine(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  // Only the text up to the first ']' is the name, so "[a] x" names "a"; "[]" gives an empty name.
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  if (name != nullptr) *name = Trim(std::string_view(t).substr(1, close - 1));
  return true;
}

bool IsComment(const std::string& line) {
  std::string t = TrimLeft(line);
  // Blank lines count as comments too, so SplitKey never treats them as keys.
  return t.empty() || t[0] == ';';
}

// Splits "key=value" into trimmed parts; false for lines without a key.
bool SplitKey(const std::string& line, std::string* key, std::string* value) {
  if (IsComment(line)) return false;
  // The first '=' splits the line, so a value may itself contain '=': "a=b=c" gives key "a" and
  // value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::string k = Trim(std::string_view(line).substr(0, eq));
  if (k.empty()) return false;
  if (key != nullptr) *key = k;
  if (value != nullptr) *value = Trim(std::string_view(line).substr(eq + 1));
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string file_name) : file_name_(std::move(file_name)) {
  std::ifstream in(file_name_, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bom_ = true;
    text.erase(0, 3);
  }
  // One CR LF anywhere makes Text end every line with CR LF.
  crlf_ = text.find("\r\n") != std::string::npos;
  SetText(text);
}

void TIniFile::SetText(const std::string& text) {
  lines_.clear();
  size_t start = 0;
  // The loop stops once start reaches the end, so a final newline adds no empty last line: "a\n"
  // gives ["a"], while "a\n\n" gives ["a", ""]. Empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    start = end + 1;
  }
}

std::string TIniFile::Text() const {
  std::string out;
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const std::string& line : lines_) {
    out += line;
    // The last line gets a line end as well, so non-empty text always ends with one.
    out += eol;
  }
  return out;
}

long TIniFile::FindSection(const std::string& section) const {
  std::string name;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (IsSectionLine(lines_[i], &name) && SameText(name, section)) return static_cast<long>(i);
  return -1;
}

long TIniFile::SectionEnd(long start) const {
  size_t i = start + 1;
  while (i < lines_.size() && !IsSectionLine(lines_[i], nullptr)) ++i;
  return static_cast<long>(i);
}

long TIniFile::FindKey(long start, const std::string& key) const {
  long end = SectionEnd(start);
  std::string k;
  for (long i = start + 1; i < end; ++i)
    if (SplitKey(lines_[i], &k, nullptr) && SameText(k, key)) return i;
  return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  long s = FindSection(section);
  if (s < 0) return fallback;
  long k = FindKey(s, key);
  if (k < 0) return fallback;
  std::string value;
  // FindKey already saw SplitKey succeed on this line, so value is always set here.
  SplitKey(lines_[k], nullptr, &value);
  return value;
}

int64_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int64_t fallback) const {
  std::string text = ReadString(section, key, "");
  int64_t v;
  // A missing key gives "", which does not convert, so both a missing and a non-numeric value
  // return the fallback.
  return TryStrToInt64(text, v) ? v : fallback;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  // The fallback becomes 1 or 0 so it passes through ReadInteger; "yes" gives the fallback, "2"
  // gives true.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double fallback) const {
  std::string text = ReadString(section, key, "");
  double v;
  return TryStrToFloat(text, v) ? v : fallback;
}

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  long s = FindSection(section);
  return s >= 0 && FindKey(s, key) >= 0;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  std::string name;
  for (const std::string& line : lines_) {
    if (!IsSectionLine(line, &name)) continue;
    bool seen = false;
    // Headers repeated in the file are listed once, with the spelling of their first appearance.
    for (const std::string& n : names) seen = seen || SameText(n, name);
    if (!seen) names.push_back(name);
  }
  return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  long s = FindSection(section);
  if (s < 0) return keys;
  long end = SectionEnd(s);
  std::string k;
  for (long i = s + 1; i < end; ++i)
    if (SplitKey(lines_[i], &k, nullptr)) keys.push_back(k);
  return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::string clean_value = value;
  // A line break would split the entry and corrupt the file.
  for (char& c : clean_value)
    if (c == '\r' || c == '\n') c = ' ';
  long s = FindSection(section);
  if (s < 0) {
    // A new section goes to the end of the file with no blank line before it.
    lines_.push_back("[" + section + "]");
    lines_.push_back(key + "=" + clean_value);
  } else {
    long k = FindKey(s, key);
    if (k >= 0) {
      std::string old_key;
      // The stored key keeps its original spelling and loses any blanks around '=': "Width = 1"
      // written with 2 becomes "Width=2".
      SplitKey(lines_[k], &old_key, nullptr);
      std::string line = old_key + "=" + clean_value;
      // Settings are saved whenever a window becomes active; a file that
      // would not change is not written again (each write waits for the disk).
      if (line == lines_[k]) return;
      lines_[k] = std::move(line);
    } else {
      // After the last non-blank line of the section, so a blank line that
      // separates it from the next section stays where it is.
      long end = SectionEnd(s);
      while (end > s + 1 && Trim(lines_[end - 1]).empty()) --end;
      lines_.insert(lines_.begin() + end, key + "=" + clean_value);
    }
  }
  Changed();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FloatToStr(value));
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  long s = FindSection(section);
  if (s < 0) return;
  long k = FindKey(s, key);
  if (k < 0) return;
  lines_.erase(lines_.begin() + k);
  Changed();
}

void TIniFile::EraseSection(const std::string& section) {
  long s = FindSection(section);
  if (s < 0) return;
  // Removes the header and every line up to the next header, comments and blank lines included.
  lines_.erase(lines_.begin() + s, lines_.begin() + SectionEnd(s));
  Changed();
}

void TIniFile::BeginUpdate() { ++update_count_; }

void TIniFile::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing; with nested pairs only the outermost
  // one saves.
  if (update_count_ > 0 && --update_count_ == 0 && dirty_) {
    dirty_ = false;
    Save();
  }
}

void TIniFile::Changed() {
  if (update_count_ > 0) {
    dirty_ = true;
    return;
  }
  Save();
}

namespace {

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    // A write cut short by a signal is retried; a zero-byte write counts as failure so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void TIniFile::Save() const {
  // Write through a symbolic link to the file it names, so the link survives.
  std::string target = file_name_;
  struct stat st {};
  // lstat reports on the link itself; when realpath cannot resolve it, target stays the name as
  // given.
  if (lstat(file_name_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(file_name_.c_str(), resolved) != nullptr) target = resolved;
  }
  const std::string error = "Unable to write to " + file_name_;
  const std::string text = (bom_ ? "\xEF\xBB\xBF" : "") + Text();
  // This stat follows links, so st now holds the mode of the file that is actually replaced.
  bool exists = stat(target.c_str(), &st) == 0;

  // A new file beside the old one, renamed over it: a crash or a full disk
  // leaves the old settings intact rather than a half-written file.
  std::string temp = target + ".XXXXXX";
  // mkstemp replaces the XXXXXX in temp in place and creates the file readable only by its owner,
  // hence the fchmod below.
  int fd = mkstemp(temp.data());
  if (fd >= 0) {
    mode_t mode;
    if (exists) {
      // An existing file keeps its permission bits. A new one gets 0666 less the umask, which can
      // only be read by setting it and putting it back.
      mode = st.st_mode & 07777;
    } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    // The data reaches the disk before the rename makes the new name point at it.
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), target.c_str()) == 0) return;
    // Any failure removes the temporary file, so no stray copies pile up beside the settings.
    unlink(temp.c_str());
    throw Exception(error);
  }
  // A folder we may not create files in can still hold a file we may write.
  if (!exists) throw Exception(error);
  // This path rewrites the existing file in place and only runs when no temporary file could be
  // created next to it.
  fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw Exception(error);
  bool ok = WriteAll(fd, text);
  if (close(fd) != 0) ok = false;
  if (!ok) throw Exception(error);
}

}  // namespace hourglide
