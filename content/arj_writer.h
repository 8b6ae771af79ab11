// arj_writer.h -- writes ARJ archives: stored (method 0) or packed with our
// own encoder of the fast method 4 (LZ77 with unary-prefixed codes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ArjMember {
  std::string name;           // as stored (DOS name)
  std::vector<uint8_t> data;
  bool text = false;          // file type 1 (7-bit text)
};

// The whole archive: main header, one header and data block per member, end.
// method is 0 or 4. dosTime is the DOS date and time stamped on everything.
std::vector<uint8_t> Arj_Pack(const std::string& archiveName, const std::vector<ArjMember>& members, int method,
                              uint32_t dosTime = 0x23108A35u);

// Method 4 data of one member.
std::vector<uint8_t> Arj_Encode4(const std::vector<uint8_t>& data);
