// krsl_export_vtk: the VESTA grid files, the VTK structured-grid file and the
// PDB file of the contents of a unit cell.
#include "export_vtk/KRSL_Export_Vtk.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records_Format.h"
#include "text_records/KRSL_Text_Records_Messages.h"
#include "text_records/KRSL_Text_Records_Units.h"

namespace krsl_export_vtk {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace su = krsl_string_utilities;

namespace {

using ktr::raw_record_writer;

constexpr std::int64_t max_count = std::numeric_limits<std::int32_t>::max();
// Values are written in blocks of this many bytes at most.
constexpr std::size_t block_bytes = std::size_t(1) << 18;

void set_vtk_error(std::string_view before, std::string_view name) {
    vtk_error = true;
    vtk_message = ktr::with_file_name(before, name, "", vtk_message_length);
}

// An output file of a writer: opened on a free unit, written, closed; the
// first failure of a write or of the close is kept and reported at the end.
class output_file {
public:
    // name: the file-name argument without trailing blanks, then ext.
    output_file(std::string_view filename, std::string_view ext, bool binary)
        : name_(ktr::trim(filename) + std::string(ext)) {
        unit_ = su::get_logunit();
        const int st = unit_ < 0 ? ktr::iostat_bad_unit
                                 : ktr::open_unit(unit_, name_, "replace", "rewind",
                                                  binary ? "unformatted" : "formatted", "write",
                                                  binary ? "stream" : "sequential");
        open_ = st == ktr::iostat_ok;
        if (!open_) set_vtk_error("Error opening the file: ", name_);
    }
    ~output_file() { close(); }
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    bool is_open() const { return open_; }
    int unit() const { return unit_; }
    // Keeps the status of a write (the first failure counts).
    void note(int st) {
        if (st != ktr::iostat_ok && status_ == ktr::iostat_ok) status_ = st;
    }
    // Bytes of a stream file.
    void put(const raw_record_writer& w) { note(ktr::write_stream(unit_, w.bytes())); }
    // Closes the file and reports a failed write or close.
    void close() {
        if (!open_) return;
        open_ = false;
        note(ktr::close_unit(unit_));
        if (status_ != ktr::iostat_ok) set_vtk_error("Error writing the file: ", name_);
    }

private:
    std::string name_;
    int unit_ = -1;
    bool open_ = false;
    int status_ = ktr::iostat_ok;
};

// The number of grid values, or -1 (with the error pair set) when a file
// cannot count them in 32-bit words (bytes_per_value: what the largest count
// of the file counts per value, 1 for a count of values, 12 for the bytes of
// the positions of a VTK file).
std::int64_t countable_points(const nd_view<const float, 3>::extents_type& n, std::int64_t bytes_per_value,
                              std::string_view filename, std::string_view ext) {
    std::int64_t total = 1;
    for (long e : n) {
        total *= e;
        if (total * bytes_per_value > max_count) {
            set_vtk_error("Too many grid values for the file: ", ktr::trim(filename) + std::string(ext));
            return -1;
        }
    }
    return total;
}

// The values of a grid in file order (first index fastest), in blocks.
template <class T>
void put_values(output_file& out, nd_view<const T, 3> grid, raw_record_writer& w) {
    w.clear();
    for (long k = 1; k <= grid.size(3); ++k)
        for (long j = 1; j <= grid.size(2); ++j)
            for (long i = 1; i <= grid.size(1); ++i) {
                if constexpr (sizeof(T) == 4) w.put_f32(grid.u(i, j, k));
                else w.put_f64(grid.u(i, j, k));
                if (w.size() >= block_bytes) {
                    out.put(w);
                    w.clear();
                }
            }
    if (w.size() > 0) out.put(w);
    w.clear();
}

template <class T>
void write_grid_vesta(nd_view<const T, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                      std::string_view title, std::string_view filename, std::string_view code) {
    const bool pgrid = ktr::text_equal(code, "P") || ktr::text_equal(code, "p");
    const std::string_view ext = pgrid ? ".pgrid" : ".ggrid";
    // N is one 32-bit word of the header.
    const std::int64_t total = countable_points(grid.extents(), 1, filename, ext);
    if (total < 0) return;
    output_file out(filename, ext, true);
    if (!out.is_open()) return;
    raw_record_writer w;
    for (int v : {3, 0, 0, 0}) w.put_i32(v);
    w.put_text(title, 79);
    w.put_text("\n", 1);
    for (int v : {pgrid ? 1 : 0, 0, 1, 3}) w.put_i32(v);
    for (int d = 1; d <= 3; ++d) w.put_i32(static_cast<std::int32_t>(grid.size(d)));
    w.put_i32(static_cast<std::int32_t>(total));
    for (long i = 1; i <= 3; ++i) w.put_f32(cell.cell_par(i));
    for (long i = 1; i <= 3; ++i) w.put_f32(cell.cell_ang(i));
    out.put(w);
    put_values(out, grid, w);
    out.close();
}

// One text line of the VTK file: the pieces joined, trailing blanks dropped,
// a line feed.
void put_line(raw_record_writer& w, std::string_view line) {
    const std::string_view t = ktr::trim_view(line);
    w.put_text(t, t.size());
    w.put_text("\n", 1);
}

// The space-group symbol of CRYST1 (11 columns): the Hermann-Mauguin symbol
// with its origin choice (":1" or ":2") when the group has one that the
// symbol does not name, since a reader takes origin choice 1 for a symbol
// without it; without its blanks when it is longer than 11 characters (as
// the readers of the format parse it: P42/nbc:2), then cut to 11.
std::string cryst1_symbol(const krsl_crystallographic_symmetry::space_group_type& spg) {
    std::string s = ktr::trim(ktr::adjustl(spg.hm_symbol.view()));
    const std::string choice = ktr::trim(ktr::adjustl(spg.setting_choice.view()));
    if ((choice == "1" || choice == "2") && s.find(':') == std::string::npos) s += ":" + choice;
    if (s.size() > 11) s = ktr::trim(su::pack_string(s));
    return ktr::padded(s, 11);
}

// A number of the VTK file: an integer without blanks.
std::string vtk_number(std::int64_t v) { return ktr::trim(su::pack_string(ktr::format("(i12)", v))); }

} // namespace

void write_grid_vesta_cp(nd_view<const float, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                         std::string_view title, std::string_view filename, std::string_view code) {
    write_grid_vesta<float>(grid, cell, title, filename, code);
}

void write_grid_vesta_dp(nd_view<const double, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                         std::string_view title, std::string_view filename, std::string_view code) {
    write_grid_vesta<double>(grid, cell, title, filename, code);
}

void array3d_pointdata_2_vts(nd_view<const float, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                             float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                             std::string_view filename) {
    // The positions take 12 bytes a point, and their byte count is a 32-bit word.
    const std::int64_t total = countable_points(grid.extents(), 12, filename, ".vts");
    if (total < 0) return;
    output_file out(filename, ".vts", true);
    if (!out.is_open()) return;
    const long nx = grid.size(1), ny = grid.size(2), nz = grid.size(3);
    const std::string a = vtk_number(nx - 1), b = vtk_number(ny - 1), c = vtk_number(nz - 1);
    const std::string bits = vtk_number(32), m = vtk_number(12 * total + 4);
    const std::string extent = "0 " + a + " 0 " + b + " 0 " + c + "\">";
    raw_record_writer w;
    put_line(w, "<?xml version=\"1.0\"?>");
    put_line(w, "<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">");
    put_line(w, "<StructuredGrid WholeExtent=\"" + extent);
    put_line(w, "<Piece Extent=\"" + extent);
    put_line(w, "<Points>");
    put_line(w, "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float" + bits +
                    "\" Name=\"points\" format=\"appended\"/>");
    put_line(w, "</Points>");
    put_line(w, "<PointData scalars=\"density\">");
    put_line(w, "<DataArray NumberOfComponents=\"1\" offset=\"" + m + "\" type=\"Float" + bits +
                    "\" Name=\"density\" format=\"appended\"/>");
    put_line(w, "</PointData>");
    put_line(w, "</Piece>");
    put_line(w, "</StructuredGrid>");
    put_line(w, "<AppendedData encoding=\"raw\">");
    w.put_text("_", 1);
    w.put_i32(static_cast<std::int32_t>(12 * total));
    out.put(w);
    w.clear();

    // The fractional point of grid element (i, j, k): the step is the box
    // length over the number of points, so the end of the box is not reached.
    const m3d::mat3_sp& orth = cell.Cr_Orth_cel;
    for (long k = 1; k <= nz; ++k) {
        const float z = (static_cast<float>(k - 1) * (zmax - zmin)) / static_cast<float>(nz) + zmin;
        for (long j = 1; j <= ny; ++j) {
            const float y = (static_cast<float>(j - 1) * (ymax - ymin)) / static_cast<float>(ny) + ymin;
            for (long i = 1; i <= nx; ++i) {
                const float x = (static_cast<float>(i - 1) * (xmax - xmin)) / static_cast<float>(nx) + xmin;
                const m3d::vec3_sp cart = m3d::matvec(orth, m3d::vec3_sp{x, y, z});
                for (long r = 1; r <= 3; ++r) w.put_f32(cart(r));
                if (w.size() >= block_bytes) {
                    out.put(w);
                    w.clear();
                }
            }
        }
    }
    w.put_i32(static_cast<std::int32_t>(4 * total));
    out.put(w);
    put_values(out, grid, w);
    w.put_text("\n", 1);
    put_line(w, "</AppendedData>");
    put_line(w, "</VTKFile>");
    out.put(w);
    out.close();
}

std::string hybrid36_serial(int n) {
    if (n < 0 || n > max_hybrid36_serial) return "*****";
    if (n < 100000) return ktr::format("(i5)", n);
    // The letter ranges: 26 * 36^4 numbers each, the first "digit" a letter
    // (the value offset by 10 * 36^4, the numbers the digits 0-9 take).
    constexpr int block = 26 * 36 * 36 * 36 * 36;
    const bool upper = n - 100000 < block;
    const std::string_view digits =
        upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    int v = n - 100000 - (upper ? 0 : block) + 10 * 36 * 36 * 36 * 36;
    std::string out(5, '0');
    for (int k = 4; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = digits[static_cast<std::size_t>(v % 36)];
        v /= 36;
    }
    return out;
}

void unitcell_to_pdbfile(const krsl_crystal_metrics::crystal_cell_type& cell,
                         const krsl_crystallographic_symmetry::space_group_type& spg,
                         const krsl_atom_typedef::atom_list_type& atoms, std::string_view filename) {
    const std::string name = ktr::trim(filename) + ".pdb";
    const long held = atoms.atoms.allocated() ? atoms.atoms.size() : 0;
    if (atoms.natoms > held) {
        set_vtk_error("The atom list counts more atoms than it holds, not written: ", name);
        return;
    }
    const long nops = spg.operators.allocated() ? spg.operators.size() : 0;
    if (spg.multiplicity > nops) {
        set_vtk_error("The space group holds fewer operators than its multiplicity, not written: ", name);
        return;
    }
    // Each atom gives at most the multiplicity of records, each with a
    // serial of its own in the five columns.
    if (static_cast<double>(atoms.natoms) * std::max(spg.multiplicity, 1) > max_hybrid36_serial) {
        set_vtk_error(ktr::format("(a,i0,a)", "More atom positions than the ", max_hybrid36_serial,
                                  " serial numbers of the PDB format, not written: "),
                      name);
        return;
    }
    output_file out(filename, ".pdb", false);
    if (!out.is_open()) return;
    const int u = out.unit();
    out.note(ktr::write_line(u, "TITLE     pdb (protein data bank) file generated by KORSELL"));
    // CRYST1 of the PDB format: the symbol left-justified in columns 56-66,
    // Z in 67-70.
    const std::string symbol = cryst1_symbol(spg);
    out.note(ktr::write_fmt(u, "(a6,3f9.3,3f7.2,1x,a11,i4)", "CRYST1", cell.cell_par(1), cell.cell_par(2),
                            cell.cell_par(3), cell.cell_ang(1), cell.cell_ang(2), cell.cell_ang(3), symbol,
                            spg.multiplicity));
    out.note(ktr::write_line(u, "ORIGX1      1.000000  0.000000  0.000000        0.00000"));
    out.note(ktr::write_line(u, "ORIGX2      0.000000  1.000000  0.000000        0.00000"));
    out.note(ktr::write_line(u, "ORIGX3      0.000000  0.000000  1.000000        0.00000"));
    for (long n = 1; n <= 3; ++n)
        out.note(ktr::write_fmt(u, "(a,i1,4x,3f10.6,5x,f10.5)", "SCALE", static_cast<int>(n),
                                cell.Orth_Cr_cel(n, 1), cell.Orth_Cr_cel(n, 2), cell.Orth_Cr_cel(n, 3), 0.0f));

    // The positions of one atom in the cell (room for the general
    // multiplicity).  The operators act on the atom's own coordinates and the
    // images are compared, modulo lattice translations, before they are
    // reduced to the cell (an operator maps x + L to its image of x plus a
    // lattice translation, so the positions are those of the reduced point).
    // Two images are one position when every coordinate agrees within the
    // tolerance the library's site multiplicities take: a special position
    // given to five decimals (1/3 as 0.33333) has images 1e-5 apart, which
    // are copies of one atom, not atoms 1e-4 A apart.
    const long room = std::max(spg.multiplicity, 1);
    ktr::array1<m3d::vec3_sp> kept("cell positions", 1, room);
    int serial = 0;
    for (long a = 1; a <= atoms.natoms; ++a) {
        const krsl_atom_typedef::atom_type& atom = atoms.atoms(a);
        long count = 1;
        kept(1) = atom.x;
        for (long op = 2; op <= spg.multiplicity; ++op) {
            const m3d::vec3_sp image = krsl_crystallographic_symmetry::applyso(spg.operators(op), kept(1));
            bool duplicate = false;
            for (long s = 1; s <= count && !duplicate; ++s) {
                duplicate = true;
                for (long i = 1; i <= 3 && duplicate; ++i) {
                    const float d = image(i) - kept(s)(i);
                    duplicate = std::fabs(d - std::nearbyint(d)) <= krsl_crystallographic_symmetry::site_tolerance;
                }
            }
            if (!duplicate) kept(++count) = image;
        }
        const std::string element = ktr::adjustr(ktr::padded(ktr::trim(atom.chem_symbol.view()), 5));
        for (long s = 1; s <= count; ++s) {
            const m3d::vec3_sp cart = m3d::matvec(cell.Cr_Orth_cel, krsl_math_general::modulo_lat(kept(s)));
            out.note(ktr::write_fmt(u, "(a6,a5,a5,14x,3f8.3,2f6.2,10x,a2)", "ATOM  ", hybrid36_serial(++serial), element, cart(1),
                                    cart(2), cart(3), 1.0f, 0.0f, atom.chem_symbol));
        }
    }
    out.close();
}

} // namespace krsl_export_vtk
