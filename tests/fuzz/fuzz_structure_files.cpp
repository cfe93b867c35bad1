// The structure-file readers on a file of the input's bytes: a crystal
// structure read as CIF, SHELX or KRL (readn_set_xtal_structure_split, by
// mode), and a magnetic structure read as a magnetic CIF or a KRL file with
// a Shubnikov group (readn_set_xtal_structure_magn).  The input: the mode,
// the phase asked for (0: none given), then the file.  A file either reads
// or sets the module's error pair; nothing may write past an array or end
// the process.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "io_formats/KRSL_IO_Formats.h"
#include "fuzz/fuzz_input.h"

namespace iof = krsl_io_formats;

namespace {

const std::string& file_name() {
    static const std::string f = krsl_fuzz::scratch_path("structure", ".txt");
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned mode = in.small(4);
    const unsigned phase = in.small(3);
    {
        std::ofstream f(file_name(), std::ios::binary | std::ios::trunc);
        const std::string rest = in.rest();
        f.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    const std::optional<int> n_phase = phase == 0 ? std::nullopt : std::optional<int>(static_cast<int>(phase));
    if (mode <= 2) {
        static const char* const modes[] = {"cif", "shx", "krl"};
        iof::crystal_cell_type cell;
        iof::space_group_type spg;
        iof::atom_list_type atoms;
        iof::job_info_type job;
        iof::readn_set_xtal_structure_split(file_name(), cell, spg, atoms, modes[mode], n_phase,
                                            mode == 2 ? &job : nullptr);
    } else {
        iof::crystal_cell_type cell;
        iof::magnetic_space_group_type mgp;
        iof::atom_list_type atoms;
        iof::readn_set_xtal_structure_magn(file_name(), cell, mgp, atoms, mode == 3 ? "cif" : "krl", n_phase);
    }
    return 0;
}
