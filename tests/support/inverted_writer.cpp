#include "support/inverted_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kOrder = 5;
constexpr int kEntries = 2 * kOrder;

void Put16(std::string& out, int32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xff);
}

std::string Padded(const std::string& key, int length) {
  std::string out = key.substr(0, static_cast<size_t>(length));
  out.resize(static_cast<size_t>(length), ' ');
  return out;
}

bool KeyBefore(const std::string& a, const std::string& b) {
  const size_t longest = std::max(a.size(), b.size());
  for (size_t i = 0; i < longest; ++i) {
    const int x = i < a.size() ? static_cast<uint8_t>(a[i]) : ' ';
    const int y = i < b.size() ? static_cast<uint8_t>(b[i]) : ' ';
    if (x != y) return x < y;
  }
  return false;
}

struct Ifp {
  std::vector<int32_t> words = std::vector<int32_t>(128, 0);  // block 1 (its number first)
  int32_t block = 1;
  int word = 2;  // words 0 and 1 of block 1 are the next free place

  void Room(int needed) {
    if (word + needed <= 127) return;
    ++block;
    word = 0;
    words.resize(static_cast<size_t>(block) * 128, 0);
  }
  void Set(int32_t at_block, int at_word, int32_t value) {
    words[static_cast<size_t>(at_block - 1) * 128 + 1 + static_cast<size_t>(at_word)] = value;
  }
  // One segment holding every posting; returns where it starts.
  std::array<int32_t, 2> Add(const std::vector<std::array<int32_t, 4>>& postings) {
    Room(5 + 2);
    const std::array<int32_t, 2> place = {block, word};
    const auto count = static_cast<int32_t>(postings.size());
    const int32_t header[5] = {0, 0, count, count, count};
    for (int k = 0; k < 5; ++k) Set(block, word + k, header[k]);
    word += 5;
    for (const auto& p : postings) {
      Room(2);
      // MFN 24 bits, tag 16, occurrence 8, word 16, big-endian: as bytes in the two words.
      const uint8_t bytes[8] = {static_cast<uint8_t>(p[0] >> 16), static_cast<uint8_t>(p[0] >> 8),
                                static_cast<uint8_t>(p[0]),       static_cast<uint8_t>(p[1] >> 8),
                                static_cast<uint8_t>(p[1]),       static_cast<uint8_t>(p[2]),
                                static_cast<uint8_t>(p[3] >> 8),  static_cast<uint8_t>(p[3])};
      for (int k = 0; k < 2; ++k) {
        const uint32_t value = bytes[4 * k] | (bytes[4 * k + 1] << 8) | (bytes[4 * k + 2] << 16) |
                               (static_cast<uint32_t>(bytes[4 * k + 3]) << 24);
        Set(block, word + k, static_cast<int32_t>(value));
      }
      word += 2;
    }
    return place;
  }
  std::string Bytes() {
    Set(1, 0, block);
    Set(1, 1, word);
    std::string out;
    for (int32_t b = 1; b <= block; ++b) {
      words[static_cast<size_t>(b - 1) * 128] = b;
      for (int k = 0; k < 128; ++k) Put32(out, words[static_cast<size_t>(b - 1) * 128 + static_cast<size_t>(k)]);
    }
    return out;
  }
};

struct TreeFiles {
  std::string nodes, leaves;
  int32_t levels = -1, root = 0, node_count = 0, leaf_count = 0;
};

TreeFiles WriteTree(int tree, int key_length, const std::vector<const InvertedTermSpec*>& terms, Ifp& ifp) {
  TreeFiles files;
  if (terms.empty()) return files;
  const size_t leaves = (terms.size() + kEntries - 1) / kEntries;
  if (leaves > static_cast<size_t>(kEntries)) throw std::runtime_error("inverted fixture: too many terms for one root");
  std::vector<std::string> first_keys;
  for (size_t leaf = 0; leaf < leaves; ++leaf) {
    const auto position = static_cast<int32_t>(leaf + 1);
    Put32(files.leaves, position);
    const size_t begin = leaf * kEntries, end = std::min(terms.size(), begin + kEntries);
    Put16(files.leaves, static_cast<int32_t>(end - begin));
    Put16(files.leaves, tree + 1);
    Put32(files.leaves, leaf + 1 < leaves ? position + 1 : 0);
    for (size_t i = begin; i < begin + kEntries; ++i) {
      if (i < end) {
        files.leaves += Padded(terms[i]->key, key_length);
        const auto place = ifp.Add(terms[i]->postings);
        Put32(files.leaves, place[0]);
        Put32(files.leaves, place[1]);
      } else {
        files.leaves += std::string(static_cast<size_t>(key_length), ' ');
        Put32(files.leaves, 0);
        Put32(files.leaves, 0);
      }
    }
    first_keys.push_back(leaf == 0 ? std::string() : terms[begin]->key);
  }
  Put32(files.nodes, 1);
  Put16(files.nodes, static_cast<int32_t>(leaves));
  Put16(files.nodes, tree + 1);
  for (size_t i = 0; i < kEntries; ++i) {
    files.nodes += Padded(i < leaves ? first_keys[i] : std::string(), key_length);
    Put32(files.nodes, i < leaves ? -static_cast<int32_t>(i + 1) : 0);
  }
  files.levels = 0;
  files.root = 1;
  files.node_count = 1;
  files.leaf_count = static_cast<int32_t>(leaves);
  return files;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

void WriteInvertedFixture(const InvertedSpec& spec, const std::string& dir, const std::string& base) {
  std::vector<const InvertedTermSpec*> sorted;
  for (const InvertedTermSpec& term : spec.terms) sorted.push_back(&term);
  std::sort(sorted.begin(), sorted.end(),
            [](const InvertedTermSpec* a, const InvertedTermSpec* b) { return KeyBefore(a->key, b->key); });
  std::vector<const InvertedTermSpec*> by_tree[2];
  for (const InvertedTermSpec* term : sorted) {
    by_tree[term->key.size() <= static_cast<size_t>(spec.key_length[0]) ? 0 : 1].push_back(term);
  }
  Ifp ifp;
  std::string control;
  const std::string stem = dir + "/" + base;
  for (int tree = 0; tree < 2; ++tree) {
    const TreeFiles files = WriteTree(tree, spec.key_length[tree], by_tree[tree], ifp);
    for (const int32_t value : {tree + 1, kOrder, kOrder, 5, 5, files.levels}) Put16(control, value);
    Put32(control, files.root);
    Put32(control, files.node_count);
    Put32(control, files.leaf_count);
    Put16(control, 0);
    if (spec.padded_control) Put16(control, 0);
    WriteFile(stem + (tree == 0 ? ".n01" : ".n02"), files.nodes);
    WriteFile(stem + (tree == 0 ? ".l01" : ".l02"), files.leaves);
  }
  WriteFile(stem + ".cnt", control);
  WriteFile(stem + ".ifp", ifp.Bytes());
}
