#include "inverted/postings.h"

#include <cstring>

#include "inverted/built_index.h"

namespace {

constexpr int kHeaderWords = 5;
constexpr int kPostingWords = 2;

struct SegmentHeader {
  PostingsPlace Next;
  int32_t Total;
  int32_t Count;
  int32_t Capacity;
};

bool ReadHeader(InvertedFile& inv, PostingsPlace place, SegmentHeader* header) {
  if (place.Word < 0 || place.Word + kHeaderWords > kIfpWordsPerBlock) {
    return InvertedFail(inv, ".IFP: a postings header at word %d of block %d leaves its block", place.Word, place.Block);
  }
  if (!LoadIfpBlock(inv, place.Block)) return false;
  header->Next = {IfpWord(inv, place.Word), IfpWord(inv, place.Word + 1)};
  header->Total = IfpWord(inv, place.Word + 2);
  header->Count = IfpWord(inv, place.Word + 3);
  header->Capacity = IfpWord(inv, place.Word + 4);
  if (header->Count < 0 || header->Capacity < 0 || header->Count > header->Capacity) {
    return InvertedFail(inv, ".IFP: block %d word %d: a segment of %d postings counts %d", place.Block, place.Word,
                        header->Capacity, header->Count);
  }
  return true;
}

// What the postings of the whole file could number at most: a count past it is damage, and
// no list is allocated larger than the file.
int64_t MostPostings(const InvertedFile& inv) {
  return inv.Layout.IfpBlocks * (kIfpWordsPerBlock / kPostingWords);
}

Posting DecodePosting(const uint8_t* at) {
  // Big-endian inside its 8 bytes, so that postings compare as byte strings.
  Posting posting;
  posting.Mfn = static_cast<int32_t>((at[0] << 16) | (at[1] << 8) | at[2]);
  posting.Tag = static_cast<uint16_t>((at[3] << 8) | at[4]);
  posting.Occurrence = at[5];
  posting.Word = static_cast<uint16_t>((at[6] << 8) | at[7]);
  return posting;
}

bool Before(const Posting& a, const Posting& b) {
  if (a.Mfn != b.Mfn) return a.Mfn < b.Mfn;
  if (a.Tag != b.Tag) return a.Tag < b.Tag;
  if (a.Occurrence != b.Occurrence) return a.Occurrence < b.Occurrence;
  return a.Word < b.Word;
}

// A term of a dictionary in memory names itself by its number; anything else is no term of it.
const BuiltTerm* BuiltTermAt(InvertedFile& inv, PostingsPlace place) {
  if (place.Block != 0 || place.Word < 0 || static_cast<size_t>(place.Word) >= inv.Built->Terms.size()) {
    InvertedFail(inv, "term %d is not in the dictionary", place.Word);
    return nullptr;
  }
  return &inv.Built->Terms[static_cast<size_t>(place.Word)];
}

}  // namespace

bool ReadPostingsCount(InvertedFile& inv, PostingsPlace place, int32_t* total) {
  if (inv.Built != nullptr) {
    const BuiltTerm* term = BuiltTermAt(inv, place);
    if (term == nullptr) return false;
    *total = static_cast<int32_t>(term->Count);
    return true;
  }
  SegmentHeader header;
  if (!ReadHeader(inv, place, &header)) return false;
  if (header.Total < 0 || header.Total > MostPostings(inv)) {
    return InvertedFail(inv, ".IFP: block %d word %d counts %d postings, more than the file holds", place.Block,
                        place.Word, header.Total);
  }
  *total = header.Total;
  return true;
}

bool ReadPostings(InvertedFile& inv, PostingsPlace place, std::vector<Posting>* out) {
  out->clear();
  if (inv.Built != nullptr) {
    const BuiltTerm* term = BuiltTermAt(inv, place);
    if (term == nullptr) return false;
    out->reserve(term->Count);
    const uint64_t* at = inv.Built->Postings.data() + term->FirstPosting;
    for (uint32_t i = 0; i < term->Count; ++i) {
      out->push_back({PostingMfn(at[i]), PostingTag(at[i]), PostingOccurrence(at[i]), PostingWord(at[i])});
    }
    return true;
  }
  int32_t total = 0;
  if (!ReadPostingsCount(inv, place, &total)) return false;
  out->reserve(static_cast<size_t>(total));
  // A chain of more segments than the file has headers' room runs in a loop.
  const int64_t most_segments = inv.Layout.IfpBlocks * (kIfpWordsPerBlock / kHeaderWords);
  int64_t segments = 0;
  while (place.Block != 0 || place.Word != 0) {
    if (++segments > most_segments) return InvertedFail(inv, ".IFP: the segments of a list run in a loop");
    SegmentHeader header;
    if (!ReadHeader(inv, place, &header)) return false;
    if (header.Count > total - static_cast<int64_t>(out->size())) {
      return InvertedFail(inv, ".IFP: the segments of a list hold more than its %d postings (a loop?)", total);
    }
    int32_t block = place.Block;
    int word = place.Word + kHeaderWords;
    for (int32_t i = 0; i < header.Count; ++i) {
      if (word + kPostingWords > kIfpWordsPerBlock) {
        ++block;
        word = 0;
      }
      if (!LoadIfpBlock(inv, block)) return false;
      const Posting posting = DecodePosting(inv.IfpBlock + 4 + 4 * word);
      word += kPostingWords;
      if (posting.Mfn < 1 || posting.Mfn > inv.LastMfn) {
        return InvertedFail(inv, ".IFP: block %d: a posting names MFN %d, the master file ends at %d", block,
                            posting.Mfn, inv.LastMfn);
      }
      if (!out->empty() && Before(posting, out->back())) {
        return InvertedFail(inv, ".IFP: block %d: the postings of a list are out of order", block);
      }
      out->push_back(posting);
    }
    place = header.Next;
  }
  if (static_cast<int64_t>(out->size()) != total) {
    return InvertedFail(inv, ".IFP: a list counts %d postings, its segments hold %zu", total, out->size());
  }
  return true;
}
