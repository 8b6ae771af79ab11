// UNARJ.cpp -- the archive reader. The archive is outside input: every count,
// length and distance from it is checked before it indexes a table, the
// window or the result block, and a damaged archive ends with its message.
#include "engine/UNARJ/UNARJ.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"

uint8_t* Buffer = nullptr;
uint32_t Pointer = 0;

uint16_t bitbuf;
uint32_t compsize, origsize, crc;
uint16_t blocksize;
uint8_t c_len[ARJ_NC], pt_len[ARJ_NPT];
uint16_t c_table[4096], pt_table[256];
uint16_t left[2 * ARJ_NC - 1], right[2 * ARJ_NC - 1];
int32_t error_count;

namespace {
constexpr uint16_t HEADER_ID = 0xEA60;
constexpr int HEADERSIZE_MAX = 2600;
constexpr int FNAME_MAX = 512, COMMENT_MAX = 2048;
constexpr long MAXSFX = 25000;
constexpr uint32_t CRC_MASK = 0xFFFFFFFFu;
constexpr int THRESHOLD = 3, MAXMATCH = 256;
constexpr uint8_t GARBLE_FLAG = 0x01, PATHSYM_FLAG = 0x10;

uint32_t crctable[256];
FILE* arcfile = nullptr;
char arc_name[FNAME_MAX + 1];
char want_name[FNAME_MAX + 1];
uint8_t header[HEADERSIZE_MAX + 64];
uint8_t first_hdr_size, arj_nbr, arj_x_nbr, host_os, arj_flags, method, file_type;
uint32_t time_stamp, file_crc;
char filename[FNAME_MAX + 1], comment[COMMENT_MAX + 1];
uint8_t subbitbuf;
int bitcount;
uint16_t getbuf;
int getlen;
uint8_t* text = nullptr;  // the window
int overrun = 0;          // zero bytes read past the packed data
// Larger members than this are refused as out of memory.
constexpr uint32_t MAX_MEMBER = 512u << 20;

[[noreturn]] void error(const char* fmt, ...) {
  std::printf("\n");
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::printf("\n");
  if (arcfile) dos_fclose(arcfile);
  arcfile = nullptr;
  std::free(text);
  text = nullptr;
  dos_exit(255);
}

[[noreturn]] void eof_error() { error("Can't read file or unexpected end of file"); }

void make_crctable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int j = 0; j < 8; ++j) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    crctable[i] = r;
  }
}

// The same CRC eight bytes at a time: table k gives the effect of a byte
// followed by k zero bytes, so eight lookups replace eight dependent steps.
const uint32_t (*crc_slices())[256] {
  static uint32_t t[8][256];
  static const bool built = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i;
      for (int j = 0; j < 8; ++j) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
      t[0][i] = r;
    }
    for (int k = 1; k < 8; ++k) {
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    return true;
  }();
  (void)built;
  return t;
}

void crc_buf(const uint8_t* p, size_t n) {
  uint32_t c = crc;
  if (n >= 16) {
    const uint32_t(*t)[256] = crc_slices();
    for (; n >= 8; n -= 8, p += 8) {
      uint32_t lo = c ^ uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
      uint32_t hi = uint32_t(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24);
      c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
  }
  for (size_t i = 0; i < n; ++i) c = crctable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  crc = c;
}

int fget_byte() {
  int c = getc_unlocked(arcfile);
  if (c == EOF) eof_error();
  return c & 0xFF;
}

uint16_t fget_word() {
  int lo = fget_byte();
  return uint16_t(lo | fget_byte() << 8);
}

uint32_t fget_longword() {
  uint32_t lo = fget_word();
  return lo | uint32_t(fget_word()) << 16;
}

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | uint32_t(get16(p + 2)) << 16; }

// The unpacked output: CRC over the bytes as unpacked, then into the block
// (bit 7 cleared for text members). Never past the member's stated size.
void fwrite_txt_crc(const uint8_t* p, uint32_t n) {
  if (Pointer >= origsize) return;
  if (n > origsize - Pointer) n = origsize - Pointer;
  crc_buf(p, n);
  uint8_t* out = Buffer + Pointer;
  if (file_type == 1) {
    for (uint32_t i = 0; i < n; ++i) out[i] = p[i] & 0x7F;
  } else {
    std::memcpy(out, p, n);
  }
  Pointer += n;
}

// Finds the main header among the first bytes of the file (self-extracting
// stubs come before it): a header id whose header CRC matches.
long find_header() {
  if (std::fseek(arcfile, 0, SEEK_END) != 0) return -1;
  long lastpos = std::ftell(arcfile) - 2;
  if (lastpos > MAXSFX) lastpos = MAXSFX;
  for (long arcpos = 0; arcpos < lastpos; ++arcpos) {
    std::fseek(arcfile, arcpos, SEEK_SET);
    int c = getc_unlocked(arcfile);
    while (arcpos < lastpos) {
      if (c != 0x60) {
        c = getc_unlocked(arcfile);
      } else if ((c = getc_unlocked(arcfile)) == 0xEA) {
        break;
      }
      ++arcpos;
    }
    if (arcpos >= lastpos) break;
    int lo = getc_unlocked(arcfile), hi = getc_unlocked(arcfile);
    if (lo == EOF || hi == EOF) continue;
    int size = lo | hi << 8;
    if (size > HEADERSIZE_MAX) continue;
    if (std::fread(header, 1, size_t(size), arcfile) != size_t(size)) continue;
    uint8_t c4[4];
    if (std::fread(c4, 1, 4, arcfile) != 4) continue;
    crc = CRC_MASK;
    crc_buf(header, size_t(size));
    if ((crc ^ CRC_MASK) == get32(c4)) {
      std::fseek(arcfile, arcpos, SEEK_SET);
      return arcpos;
    }
  }
  return -1;
}

// Copies a NUL-terminated string out of the header, at most max characters,
// never reading past the header's size.
size_t take_string(size_t at, size_t size, char* out, size_t max) {
  size_t n = 0;
  while (at < size && header[at] != 0) {
    if (n < max) out[n++] = char(header[at]);
    ++at;
  }
  out[n] = 0;
  return at + 1;
}

int read_header(bool first) {
  uint16_t id = fget_word();
  if (id != HEADER_ID) {
    if (first) error("%s is not an ARJ archive", arc_name);
    error("Bad header");
  }
  uint16_t size = fget_word();
  if (size == 0) return 0;  // end of archive
  if (size > HEADERSIZE_MAX) error("Bad header");
  std::memset(header, 0, sizeof header);
  if (std::fread(header, 1, size, arcfile) != size) eof_error();
  crc = CRC_MASK;
  crc_buf(header, size);
  if ((crc ^ CRC_MASK) != fget_longword()) error("Header CRC error!");

  first_hdr_size = header[0];
  arj_nbr = header[1];
  arj_x_nbr = header[2];
  host_os = header[3];
  arj_flags = header[4];
  method = header[5];
  file_type = header[6];
  time_stamp = get32(header + 8);
  compsize = get32(header + 12);
  origsize = get32(header + 16);
  file_crc = get32(header + 20);
  if (first_hdr_size > size) error("Bad header");

  size_t at = take_string(first_hdr_size, size, filename, FNAME_MAX);
  take_string(at, size, comment, COMMENT_MAX);
  if (host_os != 0) {
    for (char* p = filename; *p; ++p) *p = char(*p & 0x7F);
    for (char* p = comment; *p; ++p) *p = char(*p & 0x7F);
  }
  if (arj_flags & PATHSYM_FLAG) {
    for (char* p = filename; *p; ++p) {
      if (*p == '/') *p = '\\';
    }
  }
  // Extended headers: a size, that many bytes and their CRC.
  for (uint16_t ext; (ext = fget_word()) != 0;) {
    if (std::fseek(arcfile, long(ext) + 4, SEEK_CUR) != 0) eof_error();
  }
  return 1;
}

void skip_data() {
  if (std::fseek(arcfile, long(compsize), SEEK_CUR) != 0) eof_error();
  compsize = 0;
}

void unstore() {
  uint8_t buf[4096];
  long pos = std::ftell(arcfile);
  uint32_t piece = uint32_t(4096 - (pos % 4096));
  while (compsize > 0) {
    uint32_t n = compsize < piece ? compsize : piece;
    if (std::fread(buf, 1, n, arcfile) != n) eof_error();
    compsize -= n;
    fwrite_txt_crc(buf, n);
    piece = 4096;
  }
}

// ---- bit input, most significant bit first
void fillbuf(int n) {
  bitbuf = uint16_t(bitbuf << n);
  while (n > bitcount) {
    n -= bitcount;
    bitbuf = uint16_t(bitbuf | subbitbuf << n);
    if (compsize != 0) {
      --compsize;
      subbitbuf = uint8_t(fget_byte());
    } else {
      // Past the packed data the input reads as zeros; a stream that keeps
      // asking for more than the few bytes of look-ahead is damaged.
      if (++overrun > 64) eof_error();
      subbitbuf = 0;
    }
    bitcount = 8;
  }
  bitcount -= n;
  bitbuf = uint16_t(bitbuf | subbitbuf >> bitcount);
}

uint16_t getbits(int n) {
  uint16_t x = uint16_t(bitbuf >> (16 - n));
  fillbuf(n);
  return x;
}

void init_getbits() {
  overrun = 0;
  bitbuf = 0;
  subbitbuf = 0;
  bitcount = 0;
  fillbuf(16);
}

[[noreturn]] void bad_code() { error("Bad Huffman code (%d)", 0); }

// Canonical Huffman table: codes up to tablebits long fill their lookup
// entries, longer ones continue in the left/right tree. Only an exactly
// complete code is accepted, which also keeps every index in range.
void make_table(int nchar, const uint8_t* bitlen, int tablebits, uint16_t* table) {
  uint16_t count[17] = {}, weight[17], start[18];
  for (int i = 0; i < nchar; ++i) {
    if (bitlen[i] > 16) bad_code();
    ++count[bitlen[i]];
  }
  uint32_t total = 0;
  for (int i = 1; i <= 16; ++i) total += uint32_t(count[i]) << (16 - i);
  if (total != 0x10000u) bad_code();
  start[1] = 0;
  for (int i = 1; i <= 16; ++i) start[i + 1] = uint16_t(start[i] + (count[i] << (16 - i)));
  int jutbits = 16 - tablebits;
  for (int i = 1; i <= tablebits; ++i) {
    start[i] = uint16_t(start[i] >> jutbits);
    weight[i] = uint16_t(1u << (tablebits - i));
  }
  for (int i = tablebits + 1; i <= 16; ++i) weight[i] = uint16_t(1u << (16 - i));
  uint32_t i = uint32_t(start[tablebits + 1]) >> jutbits;
  uint32_t k = 1u << tablebits;
  if (start[tablebits + 1] != 0) {
    while (i < k) table[i++] = 0;
  }
  int avail = nchar;
  uint32_t mask = 1u << (15 - tablebits);
  for (int ch = 0; ch < nchar; ++ch) {
    int len = bitlen[ch];
    if (len == 0) continue;
    uint32_t code = start[len];
    uint32_t next = code + weight[len];
    if (len <= tablebits) {
      for (uint32_t j = code; j < next; ++j) table[j] = uint16_t(ch);
    } else {
      uint16_t* p = &table[code >> jutbits];
      for (int n = len - tablebits; n != 0; --n) {
        if (*p == 0) {
          if (avail >= 2 * ARJ_NC - 1) bad_code();
          right[avail] = left[avail] = 0;
          *p = uint16_t(avail++);
        }
        p = (code & mask) ? &right[*p] : &left[*p];
        code <<= 1;
      }
      *p = uint16_t(ch);
    }
    start[len] = uint16_t(next);
  }
}

// A lookup entry of n or more is a tree node: walk it with the bits that follow
// the ones the table used, starting at mask.
inline int walk_tree(int c, int n, uint16_t mask) {
  while (c >= n) {
    c = (bitbuf & mask) ? right[c] : left[c];
    mask >>= 1;
  }
  return c;
}

void read_pt_len(int nn, int nbit, int i_special) {
  int n = getbits(nbit);
  if (n == 0) {
    int c = getbits(nbit);
    if (c >= nn) bad_code();
    for (int i = 0; i < nn; ++i) pt_len[i] = 0;
    for (int i = 0; i < 256; ++i) pt_table[i] = uint16_t(c);
    return;
  }
  if (n > nn) bad_code();
  int i = 0;
  while (i < n) {
    int c = bitbuf >> 13;
    if (c == 7) {
      for (uint16_t mask = 1u << 12; mask & bitbuf; mask >>= 1) ++c;
    }
    fillbuf(c < 7 ? 3 : c - 3);
    pt_len[i++] = uint8_t(c);
    if (i == i_special) {
      for (int z = getbits(2); z > 0 && i < nn; --z) pt_len[i++] = 0;
    }
  }
  while (i < nn) pt_len[i++] = 0;
  make_table(nn, pt_len, 8, pt_table);
}

void read_c_len() {
  int n = getbits(9);
  if (n == 0) {
    int c = getbits(9);
    if (c >= ARJ_NC) bad_code();
    for (int i = 0; i < ARJ_NC; ++i) c_len[i] = 0;
    for (int i = 0; i < 4096; ++i) c_table[i] = uint16_t(c);
    return;
  }
  if (n > ARJ_NC) bad_code();
  int i = 0;
  while (i < n) {
    int c = walk_tree(pt_table[bitbuf >> 8], ARJ_NT, 1u << 7);
    fillbuf(pt_len[c]);
    if (c <= 2) {
      int zeros = c == 0 ? 1 : (c == 1 ? getbits(4) + 3 : getbits(9) + 20);
      while (zeros-- > 0 && i < ARJ_NC) c_len[i++] = 0;
    } else {
      c_len[i++] = uint8_t(c - 2);
    }
  }
  while (i < ARJ_NC) c_len[i++] = 0;
  make_table(ARJ_NC, c_len, 12, c_table);
}

int decode_c() {
  if (blocksize == 0) {
    blocksize = getbits(16);
    read_pt_len(ARJ_NT, 5, 3);
    read_c_len();
    read_pt_len(ARJ_NP, 5, -1);
  }
  --blocksize;
  int j = walk_tree(c_table[bitbuf >> 4], ARJ_NC, 1u << 3);
  fillbuf(c_len[j]);
  return j;
}

uint32_t decode_p() {
  int j = walk_tree(pt_table[bitbuf >> 8], ARJ_NP, 1u << 7);
  fillbuf(pt_len[j]);
  if (j == 0) return 0;
  --j;
  return (1u << j) + getbits(j);
}

// Copies len bytes from distance + 1 back in the window, byte by byte so that
// an overlapping copy repeats, flushing the window each time it fills.
inline void copy_match(uint32_t& r, uint32_t distance, uint32_t len) {
  uint32_t i = (r + ARJ_DDICSIZ - distance % ARJ_DDICSIZ + ARJ_DDICSIZ - 1) % ARJ_DDICSIZ;
  if (i < r && r + len < ARJ_DDICSIZ) {
    for (uint32_t n = 0; n < len; ++n) text[r++] = text[i++];
    return;
  }
  while (len-- > 0) {
    text[r] = text[i];
    if (++r >= ARJ_DDICSIZ) {
      r = 0;
      fwrite_txt_crc(text, ARJ_DDICSIZ);
    }
    if (++i >= ARJ_DDICSIZ) i = 0;
  }
}

inline void put_literal(uint32_t& r, uint8_t c) {
  text[r] = c;
  if (++r >= ARJ_DDICSIZ) {
    r = 0;
    fwrite_txt_crc(text, ARJ_DDICSIZ);
  }
}

void alloc_window() {
  text = static_cast<uint8_t*>(std::malloc(ARJ_DDICSIZ));
  if (!text) error("Out of memory");
}

void decode() {
  alloc_window();
  init_getbits();
  blocksize = 0;
  uint32_t r = 0;
  uint64_t count = 0;
  while (count < origsize) {
    int c = decode_c();
    if (c <= 255) {
      put_literal(r, uint8_t(c));
      ++count;
    } else {
      uint32_t len = uint32_t(c - (256 - THRESHOLD));
      count += len;
      copy_match(r, decode_p(), len);
    }
  }
  if (r != 0) fwrite_txt_crc(text, r);
  std::free(text);
  text = nullptr;
}

// Method 4's bit reader, on top of the same bit input.
void fill_get() {
  getbuf = uint16_t(getbuf | bitbuf >> getlen);
  fillbuf(16 - getlen);
  getlen = 16;
}

int get_bit() {
  if (getlen <= 0) fill_get();
  int b = (getbuf & 0x8000) != 0;
  getbuf = uint16_t(getbuf << 1);
  --getlen;
  return b;
}

uint32_t get_bits_f(int n) {
  if (n == 0) return 0;
  if (getlen < n) fill_get();
  uint32_t x = getbuf >> (16 - n);
  getbuf = uint16_t(getbuf << n);
  getlen -= n;
  return x;
}

// A value with a unary prefix: up to maxOnes leading ones (a zero ends it),
// then as many bits as ones were read above the base width.
uint32_t decode_len() {
  int ones = 0;
  while (ones < 7 && get_bit()) ++ones;
  return ((1u << ones) - 1) + get_bits_f(ones);
}

uint32_t decode_ptr() {
  int ones = 0;
  while (ones < 4 && get_bit()) ++ones;
  return ((1u << (9 + ones)) - 512) + get_bits_f(9 + ones);
}

void decode_f() {
  alloc_window();
  init_getbits();
  getlen = 0;
  getbuf = 0;
  uint32_t r = 0;
  uint64_t count = 0;
  while (count < origsize) {
    uint32_t c = decode_len();
    if (c == 0) {
      put_literal(r, uint8_t(get_bits_f(8)));
      ++count;
    } else {
      uint32_t len = c - 1 + THRESHOLD;
      count += len;
      copy_match(r, decode_ptr(), len);
    }
  }
  if (r != 0) fwrite_txt_crc(text, r);
  std::free(text);
  text = nullptr;
}

void copy_name(char* dst, const char* src) {
  std::strncpy(dst, src ? src : "", FNAME_MAX);
  dst[FNAME_MAX] = 0;
}
}  // namespace

uint32_t Arj_Crc(uint32_t c, const uint8_t* p, size_t n) {
  make_crctable();
  for (size_t i = 0; i < n; ++i) c = crctable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

uint8_t* LoadARJ(const char* archive, const char* member) {
  copy_name(arc_name, archive);
  copy_name(want_name, member);
  make_crctable();
  error_count = 0;

  arcfile = dos_fopen(arc_name, "rb");
  if (!arcfile) error("Can't open %s", arc_name);
  long pos = find_header();
  if (pos < 0) error("%s is not an ARJ archive", arc_name);
  std::fseek(arcfile, pos, SEEK_SET);
  if (!read_header(true)) error("Invalid comment header");

  uint8_t* block = nullptr;
  while (read_header(false)) {
    if (strcasecmp(filename, want_name) != 0) {
      skip_data();
      continue;
    }
    if (origsize > MAX_MEMBER) error("Out of memory");
    block = static_cast<uint8_t*>(std::calloc(size_t(origsize) + 4, 1));
    if (!block) error("Out of memory");
    for (int i = 0; i < 4; ++i) block[i] = uint8_t(origsize >> (8 * i));
    Buffer = block + 4;
    Pointer = 0;
    if (arj_x_nbr > 3) {
      std::printf("Unknown version: %d, ", arj_x_nbr);
      std::printf("Skipped %s\n", filename);
      skip_data();
    } else if (arj_flags & GARBLE_FLAG) {
      std::printf("File is password encrypted, ");
      std::printf("Skipped %s\n", filename);
      skip_data();
    } else if (method > 4 || (method == 4 && arj_nbr == 1)) {
      std::printf("Unknown method: %d, ", method);
      std::printf("Skipped %s\n", filename);
      skip_data();
    } else if (file_type != 0 && file_type != 1) {
      std::printf("Unknown file type: %d, ", file_type);
      std::printf("Skipped %s\n", filename);
      skip_data();
    } else {
      if (host_os != 0 && file_type == 0) std::printf(", Warning! Binary file from a different OS");
      crc = CRC_MASK;
      if (method == 0) {
        unstore();
      } else if (method <= 3) {
        decode();
      } else {
        decode_f();
      }
      if ((crc ^ CRC_MASK) != file_crc) ++error_count;
    }
    break;
  }
  dos_fclose(arcfile);
  arcfile = nullptr;
  if (error_count > 0) error("Found %5d error(s)!", error_count);
  if (!block) error("%s not found in %s", want_name, arc_name);
  return block;
}
