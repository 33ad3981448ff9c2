// Record layout, file-length rules and the crash-safe replacement of para.bin.
#include "params/preset_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "common/small_file.h"
#include "common/system_error.h"

namespace qv7 {

// Reads only the first 99 bytes, so the checksum byte is never part of its own sum; the total
// grows in an unsigned int and is masked once at the end. Example: a record whose only nonzero
// bytes are the headers 0x1E and 0x0A gets checksum 0x28 (40).
uint8_t RecordChecksum(std::span<const uint8_t, kUserPresetRecordSize> record) {
    const auto body = record.first<kRecordOffsetChecksum>();
    return static_cast<uint8_t>(std::accumulate(body.begin(), body.end(), 0u) & 0xFFu);
}

// Starts from all zeros, so every byte not written below stays 0. The checksum is filled last
// because it covers the headers, parameter bytes and name written before it; filling it earlier
// would store a stale sum.
UserPresetRecord makeUserPresetRecord(const PresetEntry& entry) {
    UserPresetRecord r{};
    r[0] = kRecordHeaderParameters;
    r[1] = kRecordHeaderName;
    const auto set = entry.set.bytes();
    std::copy(set.begin(), set.end(), r.begin() + kRecordOffsetSet);
    std::copy_n(entry.name.begin(), kMaxPresetNameBytes, r.begin() + kRecordOffsetName);
    r[kRecordOffsetChecksum] = RecordChecksum(r);
    return r;
}

std::optional<RecordFault> checkUserPresetRecord(std::span<const uint8_t, kUserPresetRecordSize> record) {
    // The header is tested first, so a record with both a wrong header and a wrong sum reports
    // Header.
    if (record[0] != kRecordHeaderParameters || record[1] != kRecordHeaderName) return RecordFault::Header;
    if (record[kRecordOffsetChecksum] != RecordChecksum(record)) return RecordFault::Checksum;
    return std::nullopt;
}

std::optional<PresetEntry> parseUserPresetRecord(std::span<const uint8_t, kUserPresetRecordSize> record) {
    // Reads the same offsets makeUserPresetRecord writes, so a record it made parses back to the
    // entry's parameter bytes and name.
    if (checkUserPresetRecord(record)) return std::nullopt;
    PresetEntry e;
    ParameterSet::Bytes set{};
    std::copy_n(record.begin() + kRecordOffsetSet, ParameterSet::kSize, set.begin());
    e.set = ParameterSet::fromBytes(set);
    std::copy_n(record.begin() + kRecordOffsetName, kMaxPresetNameBytes, e.name.begin());
    return e;
}

// Records are appended back to back with no file header: three entries give 300 bytes, and none
// gives an empty vector, which the reader counts as holding no presets.
std::vector<uint8_t> encodeUserPresets(std::span<const PresetEntry> entries) {
    std::vector<uint8_t> out;
    out.reserve(entries.size() * kUserPresetRecordSize);
    for (const auto& e : entries) {
        const auto r = makeUserPresetRecord(e);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

namespace {

bool lengthAccepted(std::uint64_t size) {
    // Worked lengths: 0 and 201 (201 % 100 = 1) are refused, 13,800 is accepted, and 13,900 is
    // refused as over 138 records.
    return size != 0 && size % kUserPresetRecordSize == 0 && size <= kMaxPresetFileSize;
}

std::vector<PresetEntry> decodeRecords(std::span<const uint8_t> file, std::vector<SkippedRecord>* skipped) {
    std::vector<PresetEntry> out;
    // A refused length yields no entries at all, not even the whole records at its start.
    if (!lengthAccepted(file.size())) return out;
    for (std::size_t off = 0; off < file.size(); off += kUserPresetRecordSize) {
        const auto record = file.subspan(off).first<kUserPresetRecordSize>();
        if (const auto fault = checkUserPresetRecord(record)) {
            // Record numbers count from 1: the record at offset 200 is number 3.
            if (skipped) skipped->push_back({off / kUserPresetRecordSize + 1, *fault});
        } else {
            out.push_back(*parseUserPresetRecord(record));
        }
    }
    return out;
}

}  // namespace

std::vector<PresetEntry> decodeUserPresets(std::span<const uint8_t> file) { return decodeRecords(file, nullptr); }

PresetFileLoad loadUserPresetFile(const std::filesystem::path& path) {
    PresetFileLoad load;
    SmallFile file = readSmallFile(path, kMaxPresetFileSize);
    load.size = file.size;
    // A file that is not regular still counts as present, so mustBeKept protects it even though
    // nothing was read from it.
    load.present = file.status != SmallFile::Status::Missing && file.status != SmallFile::Status::Directory;
    switch (file.status) {
    case SmallFile::Status::Missing:
    case SmallFile::Status::Directory:
        return load;
    case SmallFile::Status::NotRegular:
        load.fault = PresetFileFault::NotRegularFile;
        return load;
    case SmallFile::Status::TooLarge:
        load.fault = PresetFileFault::OverLimit;
        return load;
    case SmallFile::Status::Unreadable:
        load.fault = PresetFileFault::Unreadable;
        load.error = file.error;
        return load;
    case SmallFile::Status::Changed:
        load.fault = PresetFileFault::ChangedWhileRead;
        return load;
    case SmallFile::Status::Ok:
        break;
    }
    // An empty file holds nothing to lose; the other lengths the reader refuses mean lost bytes.
    if (file.bytes.empty()) return load;
    // decodeRecords would also return nothing for such a length; testing it here records why.
    if (file.bytes.size() % kUserPresetRecordSize != 0) {
        load.fault = PresetFileFault::NotWholeRecords;
        return load;
    }
    // Faulty records are listed in load.skipped, which makes whole() false and so keeps the file
    // from being replaced.
    load.entries = decodeRecords(file.bytes, &load.skipped);
    return load;
}

std::vector<PresetEntry> readUserPresetFile(const std::filesystem::path& path) {
    return loadUserPresetFile(path).entries;
}

std::string describeLoadProblem(const PresetFileLoad& load) {
    const std::string size = std::to_string(load.size);
    // A file fault is reported on its own: with a fault no record was decoded, so there is no skip
    // list to add.
    switch (load.fault) {
    case PresetFileFault::Unreadable:
        return std::string("unreadable: ") + platformErrorText(static_cast<PlatformErrorCode>(load.error));
    case PresetFileFault::NotRegularFile:
        return "not a regular file";
    case PresetFileFault::OverLimit:
        return "file size " + size + " is over the " + std::to_string(kMaxUserPresetRecords) + "-record limit (" +
               std::to_string(kMaxPresetFileSize) + " bytes)";
    case PresetFileFault::NotWholeRecords:
        return "file size " + size + " is not a multiple of " + std::to_string(kUserPresetRecordSize);
    case PresetFileFault::ChangedWhileRead:
        return "its length changed while it was read";
    case PresetFileFault::None:
        break;
    }
    std::string out;
    constexpr std::size_t kListed = 10;  // a file of nothing but bad records would make an endless line
    // Example: records 2 and 5 skipped give "skipped record 2 (bad checksum), record 5 (bad
    // header)"; with 12 skipped the first ten are listed and " and 2 more" follows. No fault and
    // no skips give an empty string.
    for (std::size_t i = 0; i < load.skipped.size() && i < kListed; ++i) {
        const auto& r = load.skipped[i];
        out += (i ? ", record " : "skipped record ") + std::to_string(r.number) +
               (r.fault == RecordFault::Checksum ? " (bad checksum)" : " (bad header)");
    }
    if (load.skipped.size() > kListed) out += " and " + std::to_string(load.skipped.size() - kListed) + " more";
    return out;
}

}  // namespace qv7
