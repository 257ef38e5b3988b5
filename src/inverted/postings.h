// A term's postings: where it occurs, in ascending order. A list may run over several linked
// segments, each a header of five words (the next segment's block and word, 0/0 for none; the
// list's total, valid in the first; the postings in this segment; its capacity) and then
// 8 bytes a posting. A posting never straddles two blocks: one that would starts the next.
#pragma once

#include <cstdint>
#include <vector>

#include "inverted/inverted_file.h"

struct Posting {
  int32_t Mfn;
  uint16_t Tag;  // as the field select table numbered it
  uint8_t Occurrence;
  uint16_t Word;
};

// The total in the list's first header, checked against what the file could hold and against
// the segments' own counts (their headers are read, and the block of each one's last posting,
// not the postings): a count it gives is one the chain's structure holds.
bool ReadPostingsCount(InvertedFile& inv, PostingsPlace place, int32_t* total);
// The whole list, into `out` (cleared first; the one allocation of a lookup, grown as postings
// are read, so never larger than what the file holds; memory running out is damage too). Every
// segment and posting is checked: inside the .IFP, counts within capacity, MFNs from 1 to the
// master file's last, ascending order, the chain free of loops and holding the total it claims.
bool ReadPostings(InvertedFile& inv, PostingsPlace place, std::vector<Posting>* out);
