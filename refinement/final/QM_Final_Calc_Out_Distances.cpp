// qm_final_calc_out: the distance and bond-valence run of a phase.  The
// refined structure goes to a keyword structure file with the instructions
// of the run, is read back through the library's structure reader (so that
// the geometry sees exactly what a user reading the file would), and the
// library's distance, angle and restraint search and its bond-valence sums
// (Brown & Altermatt, Acta Cryst. B41 (1985) 244) report into the .dis file.
#include "final/QM_Final_Calc_Out_Special.h"

#include <cmath>
#include <optional>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "bond_valence/KRSL_BVSpar.h"
#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_General_Basic.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "cif/QM_CIF.h"
#include "codes/QM_Codes_Walk.h"
#include "export/QM_Output_Files.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_final_calc_out {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace bvc = krsl_bvs_energy_calc;
namespace geo = krsl_geometry_calc;

namespace {

constexpr int listing = 7;
constexpr int dis_unit = 55;
constexpr int cif_unit = 56;

// A value with its standard deviation as one word, 0.1234(5); a value
// without deviation alone.
std::string value_sigma(float value, float sigma) {
    std::string t(40, ' ');
    su::setnum_std(value, std::fabs(sigma), t);
    return ktr::trim(ktr::adjustl(t));
}

// The species of atom g of phase n in the keyword file: its bond-valence
// species when the phase asks for the sums, else its chemical type.
std::string krl_species(int n, int g) {
    if (qp::bvs(n).view() == "BVS") {
        const int p = qp::sp_pointers(g);
        if (p > qp::n_cations(n) && p - qp::n_cations(n) <= qp::N_SPE) return qp::anions(p - qp::n_cations(n), n).trimmed();
        if (p >= 1 && p <= qp::n_cations(n)) return qp::cations(p, n).trimmed();
    }
    return qp::ntyp(g).trimmed();
}

// The first cation-anion pair of the species of conf for which the
// bond-valence table holds no d0 and b ("GA+3-O-2"), empty when every pair
// has them (the table is the one set_table_d0_b takes without user lines).
std::string pair_without_parameters(const bvc::atoms_conf_list_type& conf) {
    namespace bvp = krsl_bvspar;
    bvp::set_bvs_table();
    std::string pair;
    for (int i = 1; i <= conf.n_cations && pair.empty(); ++i) {
        const int row = bvp::find_bvs_row(conf.species(i).view());
        for (int j = conf.n_cations + 1; j <= conf.n_species && pair.empty(); ++j) {
            const int k = bvp::bvs_anion_index(conf.species(j).view());
            if (row == 0 || k == 0 || !bvp::cell_filled(bvp::bvs_table(row), k))
                pair = conf.species(i).trimmed() + "-" + conf.species(j).trimmed();
        }
    }
    bvp::deallocate_bvs_table();
    return pair;
}

// Sets the library tolerance for the run and restores it on every return.
struct tolerance_scope {
    tolerance_scope() { krsl_math_general::set_epsg_sp(0.001f); }
    ~tolerance_scope() { krsl_math_general::set_epsg_default(); }
};

} // namespace

std::vector<std::string> bondtally_krl_lines(int n) {
    std::vector<std::string> krl;
    krl.push_back("!");
    krl.push_back("Title " + ktr::trim(" KRL-file generated from Quelmark for phase: " + std::string(qp::phsnm(n).view())));
    krl.push_back("!");
    const auto& cell = qp::cellp(n);
    std::string c = "Cell  ";
    for (int k = 1; k <= 3; ++k) c += " " + value_sigma(cell.cell_par(k), cell.cell_sig(k));
    for (int k = 1; k <= 3; ++k) c += " " + value_sigma(cell.cell_ang(k), cell.ang_sig(k));
    krl.push_back(c);
    krl.push_back("!");
    const auto& group = qp::spgr(n);
    const std::string hm(group.hm_symbol.view());
    if (hm.find("unknown") == std::string::npos && !ktr::trim(hm).empty()) {
        krl.push_back("SpGR  " + ktr::trim(hm));
    } else {
        for (int s = 1; s <= group.multiplicity; ++s) {
            std::string sym(50, ' ');
            if (group.op_symbols.allocated() && s <= group.op_symbols.ubound()) sym = group.op_symbols(s).view();
            else krsl_crystallographic_symmetry::symmetry_symbol_op(group.operators(s), sym);
            krl.push_back("Symm  " + ktr::trim(sym));
        }
    }
    krl.push_back("!");
    if (qp::natom(n) > 0) {
        krl.push_back("!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
        const int offset = quelmark_codes::atom_offset(n);
        for (int j = 1; j <= qp::natom(n); ++j) {
            const int g = offset + j;
            // "Atom ", the label in 6 columns, a blank, the species in 4 (a
            // label of six characters keeps its last one), then the values
            // in the columns of the keyword file of the mode export.
            std::string line = "Atom " + ktr::padded(qp::atext(g).view(), 6) + " " + ktr::padded(krl_species(n, g), 4);
            constexpr std::size_t start[5] = {18, 32, 46, 60, 74};
            for (int k = 1; k <= 5; ++k) {
                line.resize(start[k - 1], ' ');
                // The deviation of each value is that of its own code (the
                // parameter's times the code's multiplier), as the CIF of
                // the structure gives it: the distances and angles the
                // library derives from the file carry it.
                line += value_sigma(qp::xl(g, k), quelmark_to_cif::atom_sigma(g, k));
            }
            krl.push_back(ktr::trim(line));
        }
        krl.push_back("!");
    }
    krl.push_back("!   Bondtally instructions ");
    if (qp::jdist(n) == 3) {
        krl.push_back("DISTANCE ");
        krl.push_back("RESTRAINTS ");
    }
    krl.push_back(ktr::format("(a,2f8.4)", "DMAX ", qp::dis_max(n), qp::ang_max(n)));
    krl.push_back(ktr::format("(a,f8.4)", "TOL  ", qp::tolerance(n)));
    return krl;
}

void bondtally(int n) {
    const tolerance_scope tolerance;
    const std::string code = qm_output_files::phase_file_code(n);
    const std::string restraints = qi::output_name(qi::output_kind::restraints, 0, n);

    // The keyword file (a mode phase's was written by the mode export).
    if (std::abs(qp::jbt(n)) != 6) {
        const std::string file = qi::output_name(qi::output_kind::phase_krl, 0, n);
        const int unit = ktr::find_free_unit(40, 499);
        const int st = unit > 0 ? ktr::open_unit(unit, file, "replace", "rewind", "formatted", "write") : -1;
        if (st != 0) {
            const std::string why = " => The file " + file + " cannot be written: " +
                                    (unit > 0 ? ktr::iostat_message(st) : std::string("no free unit"));
            qi::output_not_written(why);
            ktr::write_fmt(listing, "(a,/)", " => PROGRAM BONDTALLY finished in error!");
            return;
        }
        for (const std::string& l : bondtally_krl_lines(n)) ktr::write_line(unit, l);
        ktr::close_unit(unit);
    }

    // Read back.
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystallographic_symmetry::space_group_type spg;
    krsl_atom_typedef::atom_list_type atoms;
    krsl_io_formats::file_list_type lines;
    krsl_io_formats::readn_set_xtal_structure_split(code + ".krl", cell, spg, atoms, "KRL", std::nullopt, nullptr,
                                                    &lines);
    if (krsl_io_formats::err_form) {
        const std::string e = ktr::trim(krsl_io_formats::err_form_mess.view());
        qi::mess_cons(e);
        ktr::write_fmt(listing, "(/,a)", " => " + e);
        ktr::write_fmt(listing, "(a,/)", " => PROGRAM BONDTALLY finished in error!");
        return;
    }

    if (ktr::unit_opened(dis_unit)) ktr::close_unit(dis_unit);
    const std::string dis = qi::output_name(qi::output_kind::distances, 0, n);
    if (ktr::open_unit(dis_unit, dis, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => Error opening the file: " + dis + "," +
                               " probably there are two instances of the program running simultaneuously");
        ktr::write_line(listing, " => No calculation of distances/angles/BVS have been performed ");
        return;
    }
    bool cif = false;
    if (qp::jcil == -1 || qp::jcil == -4 || qp::jcil == -5) {
        if (ktr::unit_opened(cif_unit)) ktr::close_unit(cif_unit);
        const std::string dis_cif = qi::output_name(qi::output_kind::distances_cif, 0, n);
        cif = ktr::open_unit(cif_unit, dis_cif, "replace", "rewind", "formatted", "write") == 0;
        if (!cif) qi::output_not_written(" => The file " + dis_cif + " cannot be written" + qi::folder_in_the_way(dis_cif));
    }
    auto close_files = [&] {
        ktr::close_unit(dis_unit);
        if (cif) ktr::close_unit(cif_unit);
    };

    // The head of the listing.
    const std::string eq = "                      ==============================";
    const std::string stars = "    " + std::string(71, '*');
    for (const std::string& l :
         {std::string(), std::string(), eq, std::string("                      ====== PROGRAM BONDTALLY ======"), eq, stars,
          std::string("    * Distances, angles and Bond-Valence Sums from  *.krl or *.cif files  *"), stars,
          std::string(), std::string("            (distance and bond-valence run of Quelmark)"), std::string()})
        ktr::write_line(dis_unit, l);
    ktr::write_fmt(dis_unit, "(/,a,/)", " => Content of the Quelmark generated KRL file: ");
    for (int k = 1; k <= lines.nlines; ++k) ktr::write_line(dis_unit, "         " + lines.line(k).trimmed());
    ktr::write_fmt(dis_unit, "(/,a,i9,f10.3,/)", " => PARVAL (Numfile/Temperature): ", qp::processed + 1, qp::tsamp(1));
    krsl_crystal_metrics::write_crystal_cell(cell, dis_unit);
    krsl_crystallographic_symmetry::write_spacegroup(spg, dis_unit, true);
    krsl_atom_typedef::write_atom_list(atoms, 0, dis_unit);

    const bool sums = qp::bvs(n).view() == "BVS";
    bvc::atoms_conf_list_type conf;
    if (sums) {
        bvc::allocate_atoms_conf_list(atoms.natoms, conf);
        for (int k = 1; k <= atoms.natoms; ++k) conf.atom(k) = atoms.atoms(k);
        bvc::species_on_list(conf, spg.multiplicity, qp::tolerance(n));
        bool tables = false;
        if (!bvc::err_conf) {
            bvc::set_table_d0_b(conf);
            tables = true;
        }
        if (bvc::err_conf) {
            const std::string error = ktr::trim(bvc::err_conf_mess.view());
            ktr::write_line(dis_unit, error);
            ktr::write_fmt(dis_unit, "(/,a)", " => PROGRAM BONDTALLY finished in error!");
            // The sums were asked for: the console and the listing say why
            // they are missing, and the run's status that an output is.
            const std::string pair = tables ? pair_without_parameters(conf) : std::string();
            qi::output_not_written(" => The bond-valence sums of phase " + std::to_string(n) + " (" + code +
                                   "_sum.bvs) are not written: " + ktr::trim(ktr::adjustl(error)));
            if (!pair.empty())
                qi::output_not_written(" => The tables hold no bond-valence parameters for the pair " + pair +
                                       ": a pair needs its cation, its anion, d0 and b (s = exp((d0 - d)/b)); "
                                       "this program reads no line that gives them, so the cations and anions "
                                       "of the distance-control lines must be species of the tables");
            bvc::deallocate_atoms_conf_list(conf);
            close_files();
            return;
        }
    }

    if (qp::jdist(n) == 3) {
        const int restr = su::get_logunit();
        geo::calc_dist_angle_sigma(qp::dis_max(n), qp::ang_max(n), cell, spg, atoms, dis_unit,
                                   restr > 0 ? std::optional<int>(restr) : std::nullopt,
                                   cif ? std::optional<int>(cif_unit) : std::nullopt, restraints);
    } else {
        geo::calc_dist_angle_sigma(qp::dis_max(n), qp::ang_max(n), cell, spg, atoms);
    }
    if (geo::err_geom) {
        ktr::write_fmt(dis_unit, "(/,a)", std::string(geo::err_geom_mess.view()));
        // The distances (and the sums built on them) stop at the failing
        // atom, or are missing: the run says so and ends with a failure status.
        std::string why = ktr::trim(ktr::adjustl(geo::err_geom_mess.view()));
        if (why.rfind("=> ", 0) == 0) why.erase(0, 3);
        qi::output_not_written(" => The distance listing of phase " + std::to_string(n) + " (" + code +
                               ".dis) is incomplete: " + why);
    }
    if (sums) {
        bvc::calc_bvs(conf, dis_unit, std::nullopt, {}, std::string_view(code));
        if (bvc::err_conf) {
            ktr::write_fmt(dis_unit, "(/,a)", std::string(bvc::err_conf_mess.view()));
            qi::output_not_written(" => The bond-valence sums of phase " + std::to_string(n) + " (" + code +
                                   "_sum.bvs) ended in error: " + ktr::trim(ktr::adjustl(bvc::err_conf_mess.view())));
        }
        bvc::deallocate_atoms_conf_list(conf);
    }
    close_files();
}

} // namespace qm_final_calc_out
