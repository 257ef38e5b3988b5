#include "inverted/postings.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// The postings of one segment start after its header and run on into the blocks that follow
// (a block holds 63 of them; a posting never straddles two). The block of its last posting.
int64_t LastBlockOf(PostingsPlace place, int32_t count) {
  const int64_t first_block = (kIfpWordsPerBlock - place.Word - kHeaderWords) / kPostingWords;
  if (count <= first_block) return place.Block;
  constexpr int64_t kPerBlock = kIfpWordsPerBlock / kPostingWords;
  return place.Block + (count - first_block + kPerBlock - 1) / kPerBlock;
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

// The segments' postings, checked one by one. The list grows as postings are read (no more is
// reserved than the first block holds), so that what it takes is what the file really holds.
bool ReadSegments(InvertedFile& inv, PostingsPlace place, int32_t total, std::vector<Posting>* out) {
  out->reserve(static_cast<size_t>(std::min<int64_t>(total, (kIfpWordsPerBlock - kHeaderWords) / kPostingWords)));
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
  // The total is the first header's word alone: it is shown only once the segments' headers
  // agree with it, each inside the file up to the block of its last posting, so that a lying
  // total (a sparse file is large enough for any) is damage rather than a count on the screen.
  const int32_t claimed = header.Total;
  const int64_t most_segments = inv.Layout.IfpBlocks * (kIfpWordsPerBlock / kHeaderWords);
  int64_t held = 0, segments = 0;
  for (;;) {
    held += header.Count;
    if (held > claimed) {
      return InvertedFail(inv, ".IFP: the segments of a list hold more than its %d postings (a loop?)", claimed);
    }
    const int64_t last_block = LastBlockOf(place, header.Count);
    if (last_block > place.Block) {
      if (last_block > inv.Layout.IfpBlocks) {
        return InvertedFail(inv, ".IFP: block %d word %d: a segment of %d postings runs out of the file", place.Block,
                            place.Word, header.Count);
      }
      if (!LoadIfpBlock(inv, static_cast<int32_t>(last_block))) return false;
    }
    place = header.Next;
    if (place.Block == 0 && place.Word == 0) break;
    if (++segments > most_segments) return InvertedFail(inv, ".IFP: the segments of a list run in a loop");
    if (!ReadHeader(inv, place, &header)) return false;
  }
  if (held != claimed) {
    return InvertedFail(inv, ".IFP: a list counts %d postings, its segments hold %lld", claimed,
                        static_cast<long long>(held));
  }
  *total = claimed;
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
  try {
    return ReadSegments(inv, place, total, out);
  } catch (const std::bad_alloc&) {
    out->clear();
    out->shrink_to_fit();
    return InvertedFail(inv, ".IFP: a list of %d postings is more than memory holds", total);
  }
}
