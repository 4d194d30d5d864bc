#pragma once
// Helpers shared by the files that implement TLinkCustomDataset
// (link_dataset*.cpp); not for use outside them.
#include <string>
#include <vector>

#include "common/field_types.h"
#include "datasets/engine/dataset.h"

namespace hourglide::link_dataset_parts {

inline bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// A FastFields line read from the right: the name may itself hold commas.
bool ParseFastField(const std::string& line, std::string& name, TFieldType& type, int& size);

// "A; B;C" -> {"A", "B", "C"}.
std::vector<std::string> SplitNames(const std::string& names);

}  // namespace hourglide::link_dataset_parts
