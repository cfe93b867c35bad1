// The raw cell record and the raw records of an atom list read from a file
// of the input's bytes (read_bin_crystal_cell, read_bin_atom_list), and the
// reports of what was read (write_crystal_cell, write_atom_list with a cell);
// the raw records of a space group (read_bin_spacegroup) and its report
// (write_spacegroup in the full form).
//
// The input: the mode, then the bytes.  Mode 0: the bytes are the file as
// they are.  Mode 1: the file is made of framed records, a cell record of the
// next 298 bytes, a count record of the next 4 and atom records of 639 bytes
// each from the rest, so that the reader gets past the framing to the count
// check, the allocation and the atom fields.  Mode 2: space-group records,
// each a byte that picks the length of the record (a header with one
// lattice translation, an operator, an operator text, the asymmetric unit,
// a count, a position text) and that many bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"
#include "fuzz/fuzz_input.h"

namespace atd = krsl_atom_typedef;
namespace crys = krsl_crystal_metrics;
namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

namespace {

std::string path(const char* what) {
    return "/tmp/krsl_fuzz_raw_records_" + std::to_string(::getpid()) + what;
}

// The bytes framed as one record of a sequential unformatted file.
std::string framed(const std::string& payload) {
    std::string r;
    const std::uint32_t n = static_cast<std::uint32_t>(payload.size());
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<char>((n >> (8 * k)) & 0xff));
    r += payload;
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<char>((n >> (8 * k)) & 0xff));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned mode = in.small(2);
    std::string bytes = in.rest();
    if (mode == 2) {
        static const std::size_t lengths[] = {339, 48, 50, 24, 4, 40};
        std::string file;
        for (std::size_t p = 0; p < bytes.size();) {
            const std::size_t n = lengths[static_cast<unsigned char>(bytes[p]) % 6];
            file += framed(bytes.substr(p + 1, n));
            p += 1 + n;
        }
        bytes = file;
    }
    if (mode == 1) {
        std::string file = framed(bytes.substr(0, 298));
        file += framed(bytes.size() > 298 ? bytes.substr(298, 4) : std::string());
        for (std::size_t p = 302; p < bytes.size(); p += 639) file += framed(bytes.substr(p, 639));
        bytes = file;
    }
    const std::string raw = path(".bin"), text = path(".txt");
    {
        std::FILE* f = std::fopen(raw.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const int unit = 18, out = 19;
    if (ktr::open_unit(unit, raw, "old", "rewind", "unformatted", "read") != 0) std::abort();
    if (ktr::open_unit(out, text, "replace") != 0) std::abort();
    if (mode == 2) {
        symm::space_group_type g;
        bool ok = false;
        symm::read_bin_spacegroup(g, unit, ok);
        // What was read always fits the slots of the record.
        if (g.num_lat < 0 || g.num_lat > symm::max_lattice_points || g.multiplicity < 0 ||
            g.multiplicity > symm::max_group_operators || g.numops < 0 || g.numops > g.multiplicity ||
            g.wyckoff.num_orbit < 0 || g.wyckoff.num_orbit > symm::max_special_orbits)
            std::abort();
        if (ok) symm::write_spacegroup(g, out, true);
        ktr::close_unit(unit);
        ktr::close_unit(out, "delete");
        std::remove(raw.c_str());
        return 0;
    }
    crys::crystal_cell_type cell;
    bool ok = false;
    crys::read_bin_crystal_cell(cell, unit, ok);
    crys::write_crystal_cell(cell, out);
    atd::atom_list_type list;
    atd::read_bin_atom_list(list, unit, ok);
    // A count is never taken beyond what the file can hold.
    if (list.natoms < 0 || static_cast<std::size_t>(list.natoms) * 647 > bytes.size()) std::abort();
    if (ok && list.natoms > 0 && list.atoms.size() != list.natoms) std::abort();
    if (list.atoms.allocated() && list.atoms.size() == list.natoms)
        for (int level = 0; level <= 2; ++level) atd::write_atom_list(list, level, out, &cell);
    ktr::close_unit(unit);
    ktr::close_unit(out, "delete");
    std::remove(raw.c_str());
    return 0;
}
