#include "inverted/dictionary.h"

#include <cstring>

#include "inverted/built_index.h"

namespace {

// Key i of a record, as stored (padded with blanks to the tree's key length).
const uint8_t* KeyAt(const TreeRecord& record, int i) { return record.Keys + i * record.Stride; }

int TrimmedLength(const uint8_t* key, int length) {
  while (length > 0 && (key[length - 1] == ' ' || key[length - 1] == '\0')) --length;
  return length;
}

void FillTerm(const TreeRecord& leaf, int i, int tree, DictionaryTerm* term) {
  const uint8_t* key = KeyAt(leaf, i);
  term->Length = static_cast<uint16_t>(TrimmedLength(key, leaf.KeyLength));
  std::memcpy(term->Key, key, term->Length);
  term->Tree = static_cast<uint8_t>(tree + 1);
  term->Place = LeafPlace(leaf, i);
}

// The entry of an index record to follow for `target`: the last whose key is at or before it
// (the first key of a level's first record is blank and comes before everything).
int ChildIndex(const TreeRecord& node, const uint8_t* target, int length) {
  int chosen = 0;
  for (int i = 1; i < node.ActiveKeys; ++i) {
    if (CompareKeys(KeyAt(node, i), node.KeyLength, target, length) > 0) break;
    chosen = i;
  }
  return chosen;
}

// <0, 0, >0 as the blank-padded key's first `length` bytes sort before, equal or after
// `prefix`: where the seek of a prefix stands, so that it starts before every key that begins
// with it, even one whose next byte sorts before the blank that pads the prefix.
int ComparePrefix(const uint8_t* key, int key_length, const uint8_t* prefix, int length) {
  for (int i = 0; i < length; ++i) {
    const int x = i < key_length ? key[i] : ' ';
    if (x != prefix[i]) return x - prefix[i];
  }
  return 0;
}

// The entry of an index record to follow for a seek of `prefix`: the last whose key sorts
// before every key that begins with it (an earlier entry is never wrong: the walk then goes
// on through the leaves' links).
int SeekChildIndex(const TreeRecord& node, const uint8_t* prefix, int length) {
  int chosen = 0;
  for (int i = 1; i < node.ActiveKeys; ++i) {
    if (ComparePrefix(KeyAt(node, i), node.KeyLength, prefix, length) >= 0) break;
    chosen = i;
  }
  return chosen;
}

struct PathStep {
  int32_t Record;
  int Index;
};

// From the root down to the leaf where `target` belongs, read into `buffer`. The path taken
// (index records and the entries followed) goes into `path` when it is given. A pointer of 0,
// or more index records than the tree has levels (a loop), is damage.
bool Descend(InvertedFile& inv, int tree, const uint8_t* target, int length, uint8_t* buffer, TreeRecord* leaf,
             PathStep* path, int* depth, bool seek = false) {
  const TreeControl& control = inv.Control[tree];
  int32_t pointer = control.Root;
  int levels = 0;
  while (pointer > 0) {
    // The root and the levels below it that the control record counts.
    if (levels > control.Levels) {
      return InvertedFail(inv, "tree %d: more index levels than the %d it counts (a loop of index records?)",
                          tree + 1, control.Levels + 1);
    }
    TreeRecord node;
    if (!ReadTreeRecord(inv, tree, false, pointer, inv.NodeBuffer, &node)) return false;
    const int child = seek ? SeekChildIndex(node, target, length) : ChildIndex(node, target, length);
    if (path != nullptr) path[levels] = {pointer, child};
    ++levels;
    pointer = NodePointer(node, child);
  }
  if (depth != nullptr) *depth = levels;
  if (pointer == 0) return InvertedFail(inv, "tree %d: an index record points nowhere", tree + 1);
  if (pointer == INT32_MIN) return InvertedFail(inv, "tree %d: a leaf pointer is out of range", tree + 1);
  return ReadTreeRecord(inv, tree, true, -pointer, buffer, leaf);
}

bool AdvanceLeaf(InvertedFile& inv, int tree, TreeCursor& cursor) {
  const int32_t next = cursor.Leaf.NextLeaf;
  if (next == 0) {
    cursor.Done = true;
    return true;
  }
  // Every leaf once at most; more is a loop of the links (the key order check finds most
  // loops sooner).
  if (++cursor.LeavesVisited > inv.Layout.LeafRecords[tree]) {
    return InvertedFail(inv, "%s: the links between leaves run in a loop", tree == 0 ? ".L01" : ".L02");
  }
  if (!ReadTreeRecord(inv, tree, true, next, cursor.Buffer, &cursor.Leaf)) return false;
  cursor.Index = 0;
  return true;
}

// Moves the cursor over empty leaves to its next term; false on damage.
bool Settle(InvertedFile& inv, int tree, TreeCursor& cursor) {
  while (!cursor.Done && cursor.Index >= cursor.Leaf.ActiveKeys) {
    if (!AdvanceLeaf(inv, tree, cursor)) return false;
  }
  return true;
}

bool TreeTermBefore(InvertedFile& inv, int tree, const uint8_t* key, int length, bool* found, DictionaryTerm* out) {
  *found = false;
  if (inv.Layout.EmptyTree[tree]) return true;
  uint8_t buffer[kMaxTreeRecordSize];
  TreeRecord leaf;
  PathStep path[kMaxTreeLevels + 1];
  int depth = 0;
  if (!Descend(inv, tree, key, length, buffer, &leaf, path, &depth)) return false;
  for (int i = leaf.ActiveKeys - 1; i >= 0; --i) {
    if (CompareKeys(KeyAt(leaf, i), leaf.KeyLength, key, length) < 0) {
      FillTerm(leaf, i, tree, out);
      *found = true;
      return true;
    }
  }
  // Every key of this leaf is at or after `key`: the answer is the last term of the leaf
  // before it, the rightmost one under the nearest entry to the left on the path.
  int level = depth - 1;
  while (level >= 0 && path[level].Index == 0) --level;
  if (level < 0) return true;
  TreeRecord node;
  if (!ReadTreeRecord(inv, tree, false, path[level].Record, inv.NodeBuffer, &node)) return false;
  int32_t pointer = NodePointer(node, path[level].Index - 1);
  for (int steps = level + 1; pointer > 0; ++steps) {
    if (steps > inv.Control[tree].Levels) {
      return InvertedFail(inv, "tree %d: more index levels than the %d it counts (a loop of index records?)",
                          tree + 1, inv.Control[tree].Levels + 1);
    }
    if (!ReadTreeRecord(inv, tree, false, pointer, inv.NodeBuffer, &node)) return false;
    pointer = NodePointer(node, node.ActiveKeys - 1);
  }
  if (pointer == 0 || pointer == INT32_MIN) return InvertedFail(inv, "tree %d: an index record points nowhere", tree + 1);
  if (!ReadTreeRecord(inv, tree, true, -pointer, buffer, &leaf)) return false;
  if (leaf.ActiveKeys == 0) return true;
  FillTerm(leaf, leaf.ActiveKeys - 1, tree, out);
  *found = CompareKeys(out->Key, out->Length, key, length) < 0;
  return true;
}

// A term of a dictionary in memory: its place is its number (block 0 marks it).
void FillBuiltTerm(const BuiltIndex& index, size_t i, DictionaryTerm* term) {
  const BuiltTerm& built = index.Terms[i];
  term->Length = built.Length;
  std::memcpy(term->Key, BuiltKey(index, built), built.Length);
  term->Tree = built.Tree;
  term->Place = {0, static_cast<int32_t>(i)};
}

}  // namespace

int FoldTerm(std::string_view text, uint8_t out[kMaxKeyLength], const uint8_t* upper) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  int length = 0;
  for (size_t i = begin; i < end && length < kMaxKeyLength; ++i) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    if (upper != nullptr) {
      byte = upper[byte];
    } else if (byte >= 'a' && byte <= 'z') {
      byte = static_cast<uint8_t>(byte - 'a' + 'A');
    }
    out[length++] = byte;
  }
  return length;
}

int CompareKeys(const uint8_t* a, int a_length, const uint8_t* b, int b_length) {
  const int longest = a_length > b_length ? a_length : b_length;
  for (int i = 0; i < longest; ++i) {
    const int x = i < a_length ? a[i] : ' ';
    const int y = i < b_length ? b[i] : ' ';
    if (x != y) return x - y;
  }
  return 0;
}

bool FindTerm(InvertedFile& inv, const uint8_t* term, int length, bool* found, DictionaryTerm* out) {
  *found = false;
  if (length == 0) return true;
  if (inv.Built != nullptr) {
    const size_t at = BuiltLowerBound(*inv.Built, term, length);
    if (at < inv.Built->Terms.size()) {
      const BuiltTerm& built = inv.Built->Terms[at];
      if (CompareKeys(BuiltKey(*inv.Built, built), built.Length, term, length) == 0) {
        FillBuiltTerm(*inv.Built, at, out);
        *found = true;
      }
    }
    return true;
  }
  // A term goes to the first tree when it fits its keys, else to the second (cut to its keys).
  const int tree = length <= inv.Layout.KeyLength[0] ? 0 : 1;
  if (length > inv.Layout.KeyLength[tree]) length = inv.Layout.KeyLength[tree];
  if (inv.Layout.EmptyTree[tree]) return true;
  uint8_t buffer[kMaxTreeRecordSize];
  TreeRecord leaf;
  if (!Descend(inv, tree, term, length, buffer, &leaf, nullptr, nullptr)) return false;
  for (int i = 0; i < leaf.ActiveKeys; ++i) {
    const int order = CompareKeys(KeyAt(leaf, i), leaf.KeyLength, term, length);
    if (order < 0) continue;
    if (order == 0) {
      FillTerm(leaf, i, tree, out);
      *found = true;
    }
    break;
  }
  return true;
}

bool SeekDictionary(InvertedFile& inv, const uint8_t* prefix, int length, DictionaryCursor* cursor) {
  if (inv.Built != nullptr) {
    // The first term that begins with the prefix or sorts after it, as in the stored trees.
    size_t low = 0, high = inv.Built->Terms.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      const BuiltTerm& term = inv.Built->Terms[middle];
      if (ComparePrefix(BuiltKey(*inv.Built, term), term.Length, prefix, length) < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    cursor->BuiltNext = low;
    return true;
  }
  for (int tree = 0; tree < kInvertedTrees; ++tree) {
    TreeCursor& at = cursor->Trees[tree];
    at.Done = false;
    at.Index = 0;
    at.LeavesVisited = 0;
    at.LastLength = -1;
    if (inv.Layout.EmptyTree[tree]) {
      at.Done = true;
      continue;
    }
    if (!Descend(inv, tree, prefix, length, at.Buffer, &at.Leaf, nullptr, nullptr, true)) return false;
    while (at.Index < at.Leaf.ActiveKeys &&
           ComparePrefix(KeyAt(at.Leaf, at.Index), at.Leaf.KeyLength, prefix, length) < 0) {
      ++at.Index;
    }
    if (!Settle(inv, tree, at)) return false;
  }
  return true;
}

DictionaryStep NextTerm(InvertedFile& inv, DictionaryCursor& cursor, DictionaryTerm* term) {
  if (inv.Built != nullptr) {
    if (cursor.BuiltNext >= inv.Built->Terms.size()) return DictionaryStep::kEnd;
    FillBuiltTerm(*inv.Built, cursor.BuiltNext++, term);
    return DictionaryStep::kTerm;
  }
  int chosen = -1;
  for (int tree = 0; tree < kInvertedTrees; ++tree) {
    const TreeCursor& at = cursor.Trees[tree];
    if (at.Done) continue;
    if (chosen < 0) {
      chosen = tree;
      continue;
    }
    const TreeCursor& best = cursor.Trees[chosen];
    if (CompareKeys(KeyAt(at.Leaf, at.Index), at.Leaf.KeyLength, KeyAt(best.Leaf, best.Index), best.Leaf.KeyLength) < 0) {
      chosen = tree;
    }
  }
  if (chosen < 0) return DictionaryStep::kEnd;
  TreeCursor& at = cursor.Trees[chosen];
  FillTerm(at.Leaf, at.Index, chosen, term);
  // Keys rise strictly within a tree; a link back to an earlier leaf shows here at once.
  if (at.LastLength >= 0 && CompareKeys(at.LastKey, at.LastLength, term->Key, term->Length) >= 0) {
    InvertedFail(inv, "%s: leaf %d breaks the key order", chosen == 0 ? ".L01" : ".L02", at.Leaf.Position);
    return DictionaryStep::kDamaged;
  }
  std::memcpy(at.LastKey, term->Key, term->Length);
  at.LastLength = term->Length;
  ++at.Index;
  if (!Settle(inv, chosen, at)) return DictionaryStep::kDamaged;
  return DictionaryStep::kTerm;
}

bool TermBefore(InvertedFile& inv, const uint8_t* key, int length, bool* found, DictionaryTerm* out) {
  *found = false;
  if (inv.Built != nullptr) {
    const size_t at = BuiltLowerBound(*inv.Built, key, length);
    if (at > 0) {
      FillBuiltTerm(*inv.Built, at - 1, out);
      *found = true;
    }
    return true;
  }
  for (int tree = 0; tree < kInvertedTrees; ++tree) {
    bool here = false;
    DictionaryTerm candidate;
    if (!TreeTermBefore(inv, tree, key, length, &here, &candidate)) return false;
    if (here && (!*found || CompareKeys(candidate.Key, candidate.Length, out->Key, out->Length) > 0)) {
      *out = candidate;
      *found = true;
    }
  }
  return true;
}
