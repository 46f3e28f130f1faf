#pragma once
// A small zlib-stream writer for tests and benchmarks: stored, fixed or
// dynamic Huffman blocks over a greedy LZ77 match finder.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kst_test {

enum class DeflateBlocks { Stored, Fixed, Dynamic };

// A whole zlib stream (header 0x78 0x9C, blocks, Adler-32) of the data, cut
// into blocks of at most blockSize input bytes.
std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> data, DeflateBlocks kind,
                                       std::size_t blockSize = 65536);

// The Adler-32 checksum of the zlib trailer.
std::uint32_t Adler32(std::span<const std::uint8_t> data);

}  // namespace kst_test
