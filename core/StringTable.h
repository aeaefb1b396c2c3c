#pragma once
// The string table: the vocabulary the choice lists are made of, and the captions, by id (101 to
// 1020).
#include <string>
#include <vector>

namespace core {

// The text of an id; "" for an id the table does not hold.
const std::u16string& LoadResString(int id);
// Strings firstId to firstId + lastOffset, in order.
std::vector<std::u16string> LoadResStrings(int firstId, int lastOffset);
// Every id the table holds, in ascending order.
std::vector<int> StringTableIds();

} // namespace core
