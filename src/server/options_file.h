#pragma once
// The shared options file "Hourglide.ini" in the server's data folder: the
// settings every client fetches with coded message 1700. The server writes
// the defaults when the file is missing and otherwise never changes it on its
// own; administrators edit it by hand or with "hourglide-server admin set-option".
#include <string>

#include "common/shared_options.h"

namespace hourglide {

std::string SharedOptionsPath(const std::string& data_dir);

// SharedOptionsText() with the defaults: the file a new data folder gets.
std::string DefaultSharedOptionsText();

// Writes the defaults when the file does not exist; true when it was written.
bool EnsureSharedOptions(const std::string& data_dir);

// Sets one key (section [Options] unless given) and writes the file whole,
// by rename, so that a watching server never reads half a file.
void SetSharedOption(const std::string& data_dir, const std::string& section, const std::string& key,
                     const std::string& value);

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace hourglide
