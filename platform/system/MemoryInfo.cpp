/*
 * Turns the text of the kernel's memory files into figures and derives page counts from them.
 * parseMeminfo fills a MeminfoFigures through the kFields table, and makeMemoryInfo takes those
 * figures with a page size and the low watermark, such as parseZoneinfoLowPages returns, to build
 * a MemoryInfo. The counters may disagree with one another, so sums are capped at the total and
 * the unsigned subtractions are guarded against wrapping. The functions share no mutable state.
 */
#include "platform/system/MemoryInfo.h"

#include <algorithm>
#include <utility>

#include "platform/system/ProcText.h"

namespace platform {
namespace {

using proctext::parseUnsigned;
using proctext::splitFields;
using proctext::trim;

// Where each /proc/meminfo key goes.
constexpr std::pair<std::string_view, uint64_t MeminfoFigures::*> kFields[] = {
    {"MemTotal", &MeminfoFigures::memTotalKb},
    {"MemFree", &MeminfoFigures::memFreeKb},
    {"MemAvailable", &MeminfoFigures::memAvailableKb},
    {"Buffers", &MeminfoFigures::buffersKb},
    {"Cached", &MeminfoFigures::cachedKb},
    {"SwapCached", &MeminfoFigures::swapCachedKb},
    {"Active", &MeminfoFigures::activeKb},
    {"Inactive", &MeminfoFigures::inactiveKb},
    {"Active(anon)", &MeminfoFigures::activeAnonKb},
    {"Inactive(anon)", &MeminfoFigures::inactiveAnonKb},
    {"Active(file)", &MeminfoFigures::activeFileKb},
    {"Inactive(file)", &MeminfoFigures::inactiveFileKb},
    {"Unevictable", &MeminfoFigures::unevictableKb},
    {"Mlocked", &MeminfoFigures::mlockedKb},
    {"SwapTotal", &MeminfoFigures::swapTotalKb},
    {"SwapFree", &MeminfoFigures::swapFreeKb},
    {"Dirty", &MeminfoFigures::dirtyKb},
    {"AnonPages", &MeminfoFigures::anonPagesKb},
    {"Mapped", &MeminfoFigures::mappedKb},
    {"Shmem", &MeminfoFigures::shmemKb},
    {"Slab", &MeminfoFigures::slabKb},
    {"SReclaimable", &MeminfoFigures::sReclaimableKb},
    {"SUnreclaim", &MeminfoFigures::sUnreclaimKb},
    {"KernelStack", &MeminfoFigures::kernelStackKb},
    {"PageTables", &MeminfoFigures::pageTablesKb},
};

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// "Key:   1234 kB" -> 1234; nullopt for any other shape.
std::optional<uint64_t> meminfoValue(std::string_view rest) {
  const auto fields = splitFields(rest);
  // One field is a bare number and two must be a number and "kB". Another unit is refused rather
  // than read at the wrong scale.
  if (fields.empty() || fields.size() > 2) return std::nullopt;
  if (fields.size() == 2 && fields[1] != "kB") return std::nullopt;
  return parseUnsigned(fields[0]);
}

}  // namespace

std::optional<MeminfoFigures> parseMeminfo(std::string_view text, std::string* error) {
  MeminfoFigures figures;
  bool haveTotal = false, haveFree = false, haveAvailable = false;
  proctext::forEachLine(text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = trim(line.substr(0, colon));
    // The whole key is compared, since "Active" is also the start of "Active(anon)" and
    // "Active(file)".
    const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                    [&](const auto& entry) { return entry.first == key; });
    if (field == std::end(kFields)) return;
    const auto value = meminfoValue(line.substr(colon + 1));
    if (!value) return;
    figures.*(field->second) = *value;
    // The flags are set only once a value has been read, so a damaged line counts as a missing
    // one. They also tell a reported 0 from no report, which the figure alone cannot.
    haveTotal |= key == "MemTotal";
    haveFree |= key == "MemFree";
    haveAvailable |= key == "MemAvailable";
  });
  if (!haveTotal || figures.memTotalKb == 0) {
    setError(error, "meminfo: no readable MemTotal line");
    return std::nullopt;
  }
  if (!haveFree) {
    setError(error, "meminfo: no readable MemFree line");
    return std::nullopt;
  }
  // Tests the flag, not the value, so a kernel that reports 0 available keeps its 0. With 100
  // free, 20 buffers and 300 cached of 1000 kB the estimate is 420 kB; the cap holds when the
  // counters add up to more than the total.
  if (!haveAvailable) {
    figures.memAvailableKb =
        std::min(figures.memTotalKb, figures.memFreeKb + figures.buffersKb + figures.cachedKb);
  }
  return figures;
}

std::optional<uint64_t> parseZoneinfoLowPages(std::string_view text, std::string* error) {
  // Each zone block has one watermark line "        low      12545". Per-CPU sections have
  // "high:" and "high_min:" lines, with a colon, which a bare "low" never matches.
  uint64_t sum = 0;
  // Counted apart from the sum, because a zone may have a low watermark of 0 and a sum of 0 is
  // then a valid answer.
  int zones = 0;
  proctext::forEachLine(text, [&](std::string_view line) {
    const auto fields = splitFields(line);
    if (fields.size() != 2 || fields[0] != "low") return;
    if (const auto pages = parseUnsigned(fields[1])) {
      sum += *pages;
      ++zones;
    }
  });
  if (zones == 0) {
    setError(error, "zoneinfo: no zone with a readable low watermark");
    return std::nullopt;
  }
  return sum;
}

std::optional<uint64_t> parseMinFreeKbytes(std::string_view text, std::string* error) {
  const auto kb = parseUnsigned(trim(text));
  if (!kb) setError(error, "min_free_kbytes: not a number");
  return kb;
}

// Inactive pages that the kernel can hand out again. File pages it simply drops; anonymous pages
// it can only move to swap, so without swap space they stay where they are, however idle.
// Kernels that do not split the lists report only the total.
uint64_t reclaimableInactiveKb(const MeminfoFigures& figures) {
  // Both at 0 is taken to mean that the kernel does not split the lists. Otherwise, with 200 kB
  // anonymous, 50 kB file and 120 kB of free swap, the result is 50 + 120 = 170 kB.
  if (figures.inactiveFileKb == 0 && figures.inactiveAnonKb == 0) return figures.inactiveKb;
  return figures.inactiveFileKb + std::min(figures.inactiveAnonKb, figures.swapFreeKb);
}

uint64_t MemoryInfo::reclaimableBytes() const {
  // One nonzero list is enough to use them. In the fallback, shared memory is limited to the
  // cached figure so that the subtraction cannot wrap: 500 cached less 120 shared leaves 380.
  const bool splitLists =
      kb.activeFileKb || kb.inactiveFileKb || kb.activeAnonKb || kb.inactiveAnonKb;
  // Without the split lists the cache less shared memory (which only swap can take) stands in.
  const uint64_t cacheKb = splitLists
                               ? kb.activeFileKb + kb.inactiveFileKb
                               : kb.buffersKb + kb.cachedKb - std::min(kb.shmemKb, kb.cachedKb);
  const uint64_t idleAnonKb = std::min(kb.inactiveAnonKb, kb.swapFreeKb);
  const uint64_t totalKb = kb.memFreeKb + cacheKb + kb.sReclaimableKb + idleAnonKb;
  // Counters read while they move can add up to more than the machine has, so the sum is capped
  // before it becomes bytes.
  return std::min(totalKb, kb.memTotalKb) * 1024;
}

MemoryInfo makeMemoryInfo(const MeminfoFigures& figures, uint64_t pageSize,
                          uint64_t lowWatermarkPages) {
  MemoryInfo info;
  // Set before the lambda below is called, which divides by info.pageSize.
  info.pageSize = pageSize == 0 ? 4096 : pageSize;
  info.kb = figures;
  // Multiplies before dividing, as a page is usually larger than 1 kB and the other order would
  // give 0. Part pages are rounded down.
  const auto pages = [&](uint64_t kb) { return kb * 1024 / info.pageSize; };
  info.totalPages = pages(figures.memTotalKb);
  info.freePages = pages(figures.memFreeKb);
  info.activePages = pages(figures.activeKb);
  // Idle anonymous pages that swap cannot take are left out here and so end up in the wired
  // remainder below.
  info.inactivePages = pages(reclaimableInactiveKb(figures));
  const uint64_t accounted = info.freePages + info.activePages + info.inactivePages;
  // Wired is whatever remains: 1000 pages less 100 free, 500 active and 250 inactive leaves 150.
  // When the parts exceed the total it is 0 instead of a wrapped huge number.
  info.wiredPages = info.totalPages > accounted ? info.totalPages - accounted : 0;
  info.availablePages = pages(figures.memAvailableKb);
  // Taken from the kB figure and not from totalPages, which may have been rounded down.
  info.physicalBytes = figures.memTotalKb * 1024;
  info.lowWatermarkPages = lowWatermarkPages;
  return info;
}

}  // namespace platform
