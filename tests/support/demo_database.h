// The demo database shipped as demo/DEMO.MST and demo/DEMO.XRF: a small library catalogue in
// Portuguese, thirty MFNs, built here so that the shipped files can be checked and made anew
// (tools/make_demo). It holds texts of every length class the record display cares about
// (short, exactly 70, 71, 140 and 255 bytes, and longer), neighbouring repeated tags, a
// logically deleted record (MFN 19), a physically deleted MFN (21, pointer -2048), an absent
// MFN (16, pointer 0), and records that span block ends.
#pragma once

#include "support/isis_writer.h"

constexpr char kDemoBaseName[] = "DEMO";

// MFNs of the special cases.
constexpr int32_t kDemoAbsentMfn = 16;
constexpr int32_t kDemoDeletedMfn = 19;
constexpr int32_t kDemoPurgedMfn = 21;

// The tags of the catalogue.
namespace demo_tag {
constexpr int16_t kAuthor = 10;
constexpr int16_t kTitle = 20;
constexpr int16_t kEdition = 30;
constexpr int16_t kImprint = 40;
constexpr int16_t kPages = 50;
constexpr int16_t kNotes = 70;
constexpr int16_t kSubject = 80;
constexpr int16_t kSummary = 90;
constexpr int16_t kCallNumber = 100;
}  // namespace demo_tag

IsisFixture DemoFixture();
IsisFiles DemoFiles();
