// arj_writer.cpp -- the ARJ packer.
#include "content/arj_writer.h"

#include <cstring>

#include "content/le_bytes.h"

#include "engine/UNARJ/UNARJ.h"

namespace {
// Collects bits most significant first into whole bytes; Finish pads the last byte with zero bits
// and hands over the buffer.
class BitWriter {
 public:
  void Put(uint32_t value, int n) {  // the n low bits of value, highest first
    for (int i = n - 1; i >= 0; --i) {
      acc_ = uint8_t(acc_ << 1 | ((value >> i) & 1));
      if (++fill_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        fill_ = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    // With the three bits 101 pending, the byte written is 10100000.
    if (fill_) out_.push_back(uint8_t(acc_ << (8 - fill_)));
    fill_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int fill_ = 0;
};

// value in [2^k - 1, 2^(k+1) - 2]: k ones, a zero unless k is the most ones
// allowed, then k bits above the base.
void PutUnary(BitWriter& w, uint32_t value, int maxOnes, int baseBits) {
  // Finds k, the number of ones. With baseBits 0 and maxOnes 7, a match of length 3 (value 1)
  // gives k = 1, so the bits are 1, 0 and then 1 - 1 = 0 in one bit. The largest codes reach 254
  // for lengths (kMaxMatch 256) and 15871 for distances (kMaxDist 15872), and there no closing
  // zero is written.
  int k = 0;
  while (k < maxOnes && value >= ((1u << (baseBits + k + 1)) - (1u << baseBits))) ++k;
  for (int i = 0; i < k; ++i) w.Put(1, 1);
  if (k < maxOnes) w.Put(0, 1);
  w.Put(value - ((1u << (baseBits + k)) - (1u << baseBits)), baseBits + k);
}


uint32_t Crc(const uint8_t* p, size_t n) { return Arj_Crc(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu; }

// Writes a header block: the marker 0xEA60, the basic header's size, the header itself, its CRC,
// then a zero extended-header size.
void AppendHeader(std::vector<uint8_t>& out, const std::vector<uint8_t>& basic) {
  Put16(out, 0xEA60);
  Put16(out, uint16_t(basic.size()));
  out.insert(out.end(), basic.begin(), basic.end());
  Put32(out, Crc(basic.data(), basic.size()));
  Put16(out, 0);  // no extended headers
}
}  // namespace

// Greedy LZ77: the longest match among up to 96 earlier positions sharing the 3-byte hash,
// searched nearest first, is taken when it is at least three bytes long. Otherwise a 0 bit and the
// literal byte are written.
std::vector<uint8_t> Arj_Encode4(const std::vector<uint8_t>& data) {
  constexpr int kMinMatch = 3, kMaxMatch = 256, kMaxDist = 15872, kChain = 96;
  constexpr int kHashBits = 15;
  const size_t n = data.size();
  // prev has at least one slot so empty input still builds, and -1 ends a chain.
  std::vector<int32_t> head(1 << kHashBits, -1), prev(n ? n : 1, -1);
  auto hash = [&](size_t i) {
    return ((uint32_t(data[i]) << 10) ^ (uint32_t(data[i + 1]) << 5) ^ data[i + 2]) & ((1u << kHashBits) - 1);
  };
  auto insert = [&](size_t i) {
    // The hash reads bytes i to i + 2, so the last two positions are never entered.
    if (i + 2 >= n) return;
    uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = int32_t(i);
  };
  BitWriter w;
  size_t i = 0;
  while (i < n) {
    int bestLen = 0;
    size_t bestDist = 0;
    if (i + kMinMatch <= n) {
      int chain = kChain;
      for (int32_t c = head[hash(i)]; c >= 0 && chain-- > 0; c = prev[size_t(c)]) {
        size_t dist = i - size_t(c);
        // Chains run from nearer to farther positions, so once one is too far all the rest are
        // too.
        if (dist > kMaxDist) break;
        int maxLen = int(std::min<size_t>(kMaxMatch, n - i));
        int len = 0;
        while (len < maxLen && data[size_t(c) + size_t(len)] == data[i + size_t(len)]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == maxLen) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      PutUnary(w, uint32_t(bestLen - 2), 7, 0);
      PutUnary(w, uint32_t(bestDist - 1), 4, 9);
      // Every byte the match covers is hashed, so later matches can start inside it.
      for (int k = 0; k < bestLen; ++k) insert(i + size_t(k));
      i += size_t(bestLen);
    } else {
      w.Put(0, 1);
      w.Put(data[i], 8);
      insert(i);
      ++i;
    }
  }
  return w.Finish();
}

std::vector<uint8_t> Arj_Pack(const std::string& archiveName, const std::vector<ArjMember>& members, int method,
                              uint32_t dosTime) {
  std::vector<uint8_t> out;
  // Main header: 34 bytes of fields, then the archive's name and an empty comment.
  std::vector<uint8_t> main{34, 11, 1, 0, 0, 0, 2, 0};
  Put32(main, dosTime);  // created
  Put32(main, dosTime);  // modified
  Put32(main, 0);        // archive size
  Put32(main, 0);        // security envelope position
  Put16(main, 0);        // filespec position
  Put16(main, 0);        // security envelope length
  main.insert(main.end(), {0, 0, 0, 0, 0, 0});  // encryption, chapter, protection, flags, spare
  main.insert(main.end(), archiveName.begin(), archiveName.end());
  main.push_back(0);
  main.push_back(0);
  AppendHeader(out, main);

  for (const ArjMember& m : members) {
    std::vector<uint8_t> packed = method == 4 ? Arj_Encode4(m.data) : m.data;
    int used = method;
    // Method 4 output no smaller than the data is stored instead, and the header records method 0.
    if (method == 4 && packed.size() >= m.data.size()) {  // no gain: store it
      packed = m.data;
      used = 0;
    }
    std::vector<uint8_t> h{30, 11, 1, 0, 0, uint8_t(used), uint8_t(m.text ? 1 : 0), 0};
    Put32(h, dosTime);
    Put32(h, uint32_t(packed.size()));
    Put32(h, uint32_t(m.data.size()));
    Put32(h, Crc(m.data.data(), m.data.size()));
    Put16(h, 0);     // filespec position
    Put16(h, 0x20);  // file attributes: archive
    Put16(h, 0);     // host data
    h.insert(h.end(), m.name.begin(), m.name.end());
    h.push_back(0);
    h.push_back(0);
    AppendHeader(out, h);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  // The archive ends with a marker whose header size is zero.
  Put16(out, 0xEA60);
  Put16(out, 0);
  return out;
}
