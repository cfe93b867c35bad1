// krsl_crystal_metrics: the cell report and the raw cell record.
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"

namespace krsl_crystal_metrics {

using krsl_text_records::write_fmt;
using krsl_text_records::write_line;

namespace {

// The frame line of the report: the frame the orthogonalisation matrix was
// built in (the stored code as get_cryst_orthog_matrix reads it).
std::string_view frame_line(std::string_view code) {
    // Whatever else normalised_frame returns gets the last line, so a further frame code would
    // need its own entry here.
    const std::string f = normalised_frame(code);
    if (f == "BA") return " =>  Cartesian frame: y // b; z is in the bc-plane; x is y ^ z = a*   ";
    if (f == "BC") return " =>  Cartesian frame: y // b; x is in the ab-plane; z is x ^ y = c*   ";
    if (f == "AC") return " =>  Cartesian frame: x // a; z is along c*; y is within the ab-plane   ";
    if (f == "CB") return " =>  Cartesian frame: z // c; x is in the ac-plane; y is z ^ x = b*   ";
    return " =>  Cartesian frame: z // c; y is in the bc-plane; x is along y ^ z = a*  ";
}

// A value as the report shows it with d decimals: one that rounds to zero
// is written as 0 (the rounding noise of sin and cos of right angles would
// otherwise show as -0.0000).
float shown(float x, int d) {
    // With d = 4 the limit is 0.00005: -0.00003 becomes 0, while 0.00007 stays and prints as
    // 0.0001. A negative zero is caught too, since its absolute value lies below the limit.
    const float half = 0.5f * std::pow(10.0f, static_cast<float>(-d));
    return std::fabs(x) < half ? 0.0f : x;
}

// Three rows of two matrices side by side, dl and dr decimals.
template <class A, class B>
void two_matrices(int lun, std::string_view fmt, const A& left, int dl, const B& right, int dr) {
    // dl and dr have to agree with the decimals written in fmt, because shown does not see the
    // format. With too small a dl, values that would still print as digits are turned into 0.
    for (long i = 1; i <= 3; ++i)
        write_fmt(lun, fmt, shown(left(i, 1), dl), shown(left(i, 2), dl), shown(left(i, 3), dl), shown(right(i, 1), dr),
                  shown(right(i, 2), dr), shown(right(i, 3), dr));
}

} // namespace

void write_crystal_cell(const crystal_cell_type& c, std::optional<int> unit) {
    const int lun = unit ? *unit : 6;
    write_line(lun, "");
    write_line(lun, "        Metric information:");
    write_line(lun, "        -------------------");
    write_line(lun, "");
    write_line(lun, " => Direct cell parameters:");
    write_line(lun, "");
    write_fmt(lun, "(a,f12.4,a,f12.4,a,f12.4)", "         a = ", c.cell_par(1), "      b = ", c.cell_par(2), "      c = ",
              c.cell_par(3));
    write_fmt(lun, "(a,f12.3,a,f12.3,a,f12.3)", "     alpha = ", c.cell_ang(1), "   beta = ", c.cell_ang(2),
              "  gamma = ", c.cell_ang(3));
    write_fmt(lun, "(a,f12.4)", "                        Direct Cell Volume = ", c.cell_vol);
    write_line(lun, "");
    write_line(lun, " => Reciprocal cell parameters:");
    write_line(lun, "");
    write_fmt(lun, "(a,f12.6,a,f12.6,a,f12.6)", "         a*= ", c.rcell_par(1), "      b*= ", c.rcell_par(2),
              "      c*= ", c.rcell_par(3));
    write_fmt(lun, "(a,f12.3,a,f12.3,a,f12.3)", "     alpha*= ", c.rcell_ang(1), "   beta*= ", c.rcell_ang(2),
              "  gamma*= ", c.rcell_ang(3));
    write_fmt(lun, "(a,f12.8)", "                    Reciprocal Cell Volume = ", c.rcell_vol);
    write_line(lun, "");
    write_line(lun, " => Direct and Reciprocal Metric Tensors:");
    write_line(lun, "");
    write_line(lun, "                   GD                                       GR");
    // The 4 and 6 repeat the decimals of the format; reciprocal terms are usually the smaller
    // numbers and get more of them.
    two_matrices(lun, "(3f12.4,6x,3f12.6)", c.GD, 4, c.GR, 6);
    write_line(lun, "");
    write_line(lun, frame_line(c.CarType.view()));
    write_line(lun, "");
    write_line(lun, "     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix");
    write_line(lun, "              Cr_Orth_cel                               Orth_Cr_cel  ");
    two_matrices(lun, "(3f12.4,6x,3f12.6)", c.Cr_Orth_cel, 4, c.Orth_Cr_cel, 6);
    write_line(lun, "");
    write_line(lun, "     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix");
    write_line(lun, "                BL_M                                      BL_Minv  ");
    // The decimals are reversed here, since B has reciprocal dimensions and stands on the left.
    two_matrices(lun, "(3f12.6,6x,3f12.4)", c.BL_M, 6, c.BL_Minv, 4);
}

void write_bin_crystal_cell(const crystal_cell_type& c, int unit) {
    // The order of the put calls is the record layout. Nothing in the record labels the values, so
    // read_bin_crystal_cell must follow the same order. It holds 18 reals in triplets, 54 in
    // matrices and 2 volumes, 74 in all, and then two characters.
    krsl_text_records::raw_record_writer w;
    auto put = [&w](const float* p, int n) {
        for (int k = 0; k < n; ++k) w.put_f32(p[k]);
    };
    put(c.cell_par.data(), 3);
    put(c.cell_ang.data(), 3);
    put(c.cell_sig.data(), 3);
    put(c.ang_sig.data(), 3);
    put(c.rcell_par.data(), 3);
    put(c.rcell_ang.data(), 3);
    // Matrices go out as nine consecutive values in storage order, not by (i, j). The reader fills
    // the same storage, so a change of that order would make older records read back wrongly.
    put(c.GD.data(), 9);
    put(c.GR.data(), 9);
    put(c.Cr_Orth_cel.data(), 9);
    put(c.Orth_Cr_cel.data(), 9);
    put(c.BL_M.data(), 9);
    put(c.BL_Minv.data(), 9);
    w.put_f32(c.cell_vol);
    w.put_f32(c.rcell_vol);
    w.put_text(c.CarType.view(), 2);
    krsl_text_records::write_raw_record(unit, w.bytes());
}

void read_bin_crystal_cell(crystal_cell_type& c, int unit, bool& ok) {
    // ok turns true at the very end. An unreadable record leaves c untouched, but a short one
    // leaves the values read so far in it, so c counts as complete only when ok is true.
    ok = false;
    std::string payload;
    if (krsl_text_records::read_raw_record(unit, payload) != 0) return;
    krsl_text_records::raw_record_reader r(payload);
    // Each value is stored as soon as it is read whole; reading stops at the first that is not.
    auto get = [&r](float* p, int n) {
        for (int k = 0; k < n; ++k) {
            const float v = r.get_f32();
            // The reader reports a short payload after the attempt, so the test has to stand
            // between reading v and storing it.
            if (r.failed()) return false;
            p[k] = v;
        }
        return true;
    };
    // The || operator works from left to right and stops at the first failure, which makes this
    // chain read in the order of write_bin_crystal_cell.
    if (!get(c.cell_par.data(), 3) || !get(c.cell_ang.data(), 3) || !get(c.cell_sig.data(), 3) ||
        !get(c.ang_sig.data(), 3) || !get(c.rcell_par.data(), 3) || !get(c.rcell_ang.data(), 3) ||
        !get(c.GD.data(), 9) || !get(c.GR.data(), 9) || !get(c.Cr_Orth_cel.data(), 9) ||
        !get(c.Orth_Cr_cel.data(), 9) || !get(c.BL_M.data(), 9) || !get(c.BL_Minv.data(), 9) ||
        !get(&c.cell_vol, 1) || !get(&c.rcell_vol, 1))
        return;
    // The frame code needs both its characters; anything beyond them is not examined.
    if (r.remaining() < 2) return;
    c.CarType = r.get_text(2);
    ok = true;
}

} // namespace krsl_crystal_metrics
