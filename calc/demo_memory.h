// The memory the virtual TI-92 starts with when no memory file is named: several folders,
// variables of many types and sizes, TEXT and STR variables with readable contents, and a
// folder with more variables than a panel shows at once. Another model's adds what it keeps
// beside its RAM: archived and locked variables, and Flash applications.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "calc/memory.h"
#include "formats/calc_model.h"

namespace kelmo::calc {

CalcMemory DemoMemory(CalcModel model = CalcModel::Ti92);
// A memory of `folders` folders named f01, f02, ... with `variables` EXPR variables each, named
// v01, v02, ..., of 3 bytes: a full calculator for capacity tests and measurements.
CalcMemory GridMemory(int folders, int variables);
// The folder main filled with variables up to the calculator's capacity: the largest backup
// image the virtual TI-92 can hold.
CalcMemory FullMemory();

// A TEXT variable's data: the 4 leading bytes, the big-endian count of the bytes after offset 5,
// the big-endian cursor offset (1, the first text byte), then each line behind its leading
// blank, lines separated by 0Dh, and 00h and the tag E0h at the end. '\n' separates lines.
std::vector<uint8_t> TextData(std::string_view text);
// A STR variable's data: the 4 leading bytes, the big-endian count of the bytes after offset 5,
// 00h, the characters, 00h and the tag 2Dh.
std::vector<uint8_t> StringData(std::string_view text);
// Any other variable's data: the 4 leading bytes, the big-endian count, the payload and a tag.
std::vector<uint8_t> TaggedData(std::vector<uint8_t> payload, uint8_t tag);

}  // namespace kelmo::calc
