// UNARJ.h -- reads one member of an ARJ archive into memory: methods 0
// (stored), 1-3 (LZ77 with static Huffman codes) and 4 (fast), with header and
// data CRCs. The result block is a 32-bit little-endian length, then the bytes.
#pragma once
#include <cstddef>
#include <cstdint>

// Result: the block (length field first); errors end the program (exit 255).
uint8_t* LoadARJ(const char* archive, const char* member);

// The output of the last unpacking (also used by the JPEG reader's memory
// output): the first data byte of the block and the bytes written so far.
extern uint8_t* Buffer;
extern uint32_t Pointer;

// Decoder state, as the unpacker keeps it.
constexpr int ARJ_DDICSIZ = 26624;  // window
constexpr int ARJ_NC = 510;         // characters and lengths
constexpr int ARJ_NP = 17;          // positions (DICBIT + 1)
constexpr int ARJ_NT = 19;          // code-length codes (CODE_BIT + 3)
constexpr int ARJ_NPT = 19;         // max(NT, NP)

extern uint16_t bitbuf;
extern uint32_t compsize, origsize, crc;
extern uint16_t blocksize;
extern uint8_t c_len[ARJ_NC], pt_len[ARJ_NPT];
extern uint16_t c_table[4096], pt_table[256];
extern uint16_t left[2 * ARJ_NC - 1], right[2 * ARJ_NC - 1];
extern int32_t error_count;

// CRC-32 (reflected EDB88320h) over a piece, starting from crc.
uint32_t Arj_Crc(uint32_t crc, const uint8_t* p, size_t n);
