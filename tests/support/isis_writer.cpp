// Builds CDS/ISIS master and cross-reference files in memory for tests.
#include "support/isis_writer.h"

#include <fstream>
#include <stdexcept>

#include "charset/cp437.h"

namespace {

void AppendInt16(std::string& out, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  out.push_back(static_cast<char>(bits & 0xFF));
  out.push_back(static_cast<char>(bits >> 8));
}

void AppendInt32(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
}

void StoreInt32(std::string& out, size_t at, int32_t value) {
  std::string bytes;
  AppendInt32(bytes, value);
  out.replace(at, 4, bytes);
}

int64_t ByteOffset(int64_t block, int64_t offset) { return (block - 1) * kBlockSize + offset; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int32_t PackPointer(int32_t block, int32_t offset, bool deleted) {
  const int32_t place = block * 2048 + offset;
  return deleted ? -place : place;
}

std::string EncodeRecord(const RecordSpec& record) {
  const int leader_size = record.padded_leader ? 20 : 18;
  const auto entries = static_cast<int32_t>(record.fields.size());
  std::string directory;
  std::string data;
  for (const FieldSpec& field : record.fields) {
    AppendInt16(directory, field.tag);
    AppendInt16(directory, field.position.value_or(static_cast<int16_t>(data.size())));
    AppendInt16(directory, field.length.value_or(static_cast<int16_t>(field.text.size())));
    data += field.text;
  }
  const int32_t data_offset = leader_size + 6 * entries;
  const auto total = static_cast<int32_t>(data_offset + static_cast<int32_t>(data.size()));

  std::string out;
  AppendInt32(out, record.mfn);
  AppendInt16(out, record.record_length.value_or(static_cast<int16_t>(total)));
  if (record.padded_leader) AppendInt16(out, 0);
  AppendInt32(out, record.back_block);
  AppendInt16(out, record.back_offset);
  AppendInt16(out, record.data_offset.value_or(static_cast<int16_t>(data_offset)));
  AppendInt16(out, record.entry_count.value_or(static_cast<int16_t>(entries)));
  AppendInt16(out, record.leader_status);
  return out + directory + data;
}

void PutBytes(IsisFixture& fx, int64_t block, int64_t offset, std::string_view bytes) {
  const int64_t at = ByteOffset(block, offset);
  if (at < 0) throw std::invalid_argument("PutBytes before the start of the master file");
  const auto end = static_cast<size_t>(at) + bytes.size();
  if (fx.mst.size() < end) fx.mst.resize(end, '\0');
  fx.mst.replace(static_cast<size_t>(at), bytes.size(), bytes);
}

int32_t PutRecord(IsisFixture& fx, int32_t block, int32_t offset, const RecordSpec& record) {
  PutBytes(fx, block, offset, EncodeRecord(record));
  return PackPointer(block, offset, record.leader_status != 0);
}

void SetPointer(IsisFixture& fx, int32_t mfn, int32_t pointer) {
  if (mfn < 1) throw std::invalid_argument("SetPointer needs an MFN of 1 or more");
  if (fx.pointers.size() < static_cast<size_t>(mfn)) fx.pointers.resize(static_cast<size_t>(mfn), 0);
  fx.pointers[static_cast<size_t>(mfn) - 1] = pointer;
}

int32_t AddRecord(IsisFixture& fx, const RecordSpec& record) {
  const std::string bytes = EncodeRecord(record);
  const int32_t pointer = PackPointer(fx.next_block, fx.next_offset, record.leader_status != 0);
  PutBytes(fx, fx.next_block, fx.next_offset, bytes);
  const int64_t end = ByteOffset(fx.next_block, fx.next_offset) + static_cast<int64_t>(bytes.size());
  fx.next_block = static_cast<int32_t>(end / kBlockSize + 1);
  fx.next_offset = static_cast<int32_t>(end % kBlockSize);
  SetPointer(fx, record.mfn, pointer);
  return pointer;
}

IsisFiles BuildFiles(const IsisFixture& fx) {
  IsisFiles files;
  files.mst = fx.mst;
  const size_t blocks = (files.mst.size() + kBlockSize - 1) / kBlockSize;
  files.mst.resize(blocks * kBlockSize, '\0');
  const ControlRecord control = fx.control.value_or(ControlRecord{
      0, static_cast<int32_t>(fx.pointers.size() + 1), fx.next_block,
      static_cast<int16_t>(fx.next_offset), 0});
  std::string head;
  AppendInt32(head, control.CtlMfn);
  AppendInt32(head, control.NextMfn);
  AppendInt32(head, control.NextBlock);
  AppendInt16(head, control.NextOffset);
  AppendInt16(head, control.MasterType);
  files.mst.replace(0, head.size(), head);

  const auto needed = static_cast<int32_t>((fx.pointers.size() + kXrfEntriesPerBlock - 1) / kXrfEntriesPerBlock);
  const int32_t xrf_blocks = fx.xrf_blocks.value_or(needed > 0 ? needed : 1);
  files.xrf.assign(static_cast<size_t>(xrf_blocks) * kBlockSize, '\0');
  for (int32_t b = 1; b <= xrf_blocks; ++b) {
    StoreInt32(files.xrf, static_cast<size_t>(b - 1) * kBlockSize, b == xrf_blocks ? -b : b);
  }
  for (size_t i = 0; i < fx.pointers.size(); ++i) {
    const size_t block = i / kXrfEntriesPerBlock;
    if (block >= static_cast<size_t>(xrf_blocks)) break;
    StoreInt32(files.xrf, block * kBlockSize + 4 * (i % kXrfEntriesPerBlock + 1), fx.pointers[i]);
  }
  return files;
}

std::string WriteFiles(const IsisFiles& files, const std::string& dir, const std::string& base) {
  const std::string stem = dir + "/" + base;
  WriteFile(stem + ".MST", files.mst);
  WriteFile(stem + ".XRF", files.xrf);
  return stem;
}

std::string WriteFixture(const IsisFixture& fx, const std::string& dir, const std::string& base) {
  return WriteFiles(BuildFiles(fx), dir, base);
}

std::string DosText(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = lead;
    if (lead >= 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    }
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    // The letters Portuguese needs and code page 437 lacks take their places in code page
    // 860, the Portuguese DOS page, as a DOS-made Portuguese database holds them; every other
    // letter stands where both pages have it.
    int byte = Cp437FromUnicode(cp);
    if (cp == U'ã') byte = 0x84;
    if (cp == U'õ') byte = 0x94;
    if (cp == U'Ã') byte = 0x8E;
    if (cp == U'Õ') byte = 0x99;
    if (cp == U'Á') byte = 0x86;
    if (cp == U'Ó') byte = 0x9F;
    if (cp == U'Ú') byte = 0x96;
    if (byte < 0) throw std::invalid_argument("no code page 437 byte for a character");
    out.push_back(static_cast<char>(byte));
  }
  return out;
}
