// The CIF submission template and the simple structure CIF of the
// refinement program: corundum in its records (block name, cell with its
// deviations, atom sites with the occupancy of the site and U with the
// overall B), the radiation and form of a phase block for laboratory
// X-rays, synchrotron, constant-wavelength and time-of-flight neutrons,
// electrons and integrated intensities, two phases in one file (one
// report block, each phase block with its own species and a name of its
// own), the files of the faults of earlier writers (a blank phase name, no
// operator, no atom, no anisotropic atom in an anisotropic phase, a
// displacement kind outside 0 to 5), U and Ueq against cctbx.adptbx in a
// monoclinic cell (tools/gen_cif_submission_adp_cctbx.py), the number texts,
// a file that cannot be opened; every file read by gemmi, PyCifRW and cctbx
// (tools/check_cif_readers.py), cctbx building the cell and sites written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Mcif.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "setup/QM_Setup_Lists.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "cif_readers.h"
#include "refinement/mode_support.h"
#include "refinement/test_refinement_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace cif = quelmark_to_cif;
namespace crys = krsl_crystal_metrics;

constexpr double cif_sub_8pi2 = 78.95683520871486;

class CifSubmission : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 8;
        qp::maxparam = 40;
        qp::maxoverl = 4;
        qp::maxreflx = 8;
        qp::allocate_arrays();
        qp::icryg = 0;
        qp::maxs = 5;
        qp::nphase = 1;
        qp::title = "COMM Corundum test";
        quelmark_util::dat_tim = "    Date: 28/12/2026  Time: 16:40:12.345";
        for (int f = 1; f <= qp::NPHT; ++f) {
            qp::natom(f) = qp::jbt(f) = qp::ianis(f) = 0;
            qp::gshubnikov(f) = false;
            qp::ref_occmodes(f) = false;
        }
        for (int i = 1; i <= qp::NPATT; ++i) qi::cry_pat(i) = false;
        qp::jobtyp(1) = 0;
        qp::ixunit(1) = 0;
        qp::ilor(1) = 0;
        qp::lamda(1, 1) = 1.54056f;
        qp::npts(1) = 5001;
        qp::thmin(1) = 20.0f;
        qp::thmax(1) = 120.0f;
        qp::step(1) = 0.02f;
        qp::glb(1, 1) = 0.01f;
        qp::r_patt(1) = 5.12f;
        qp::r_wpatt(1) = 6.91f;
        qp::chi2(1) = 0.96f;
        // Every agreement factor of the pattern set here: none is left from
        // an earlier test of the program.
        qp::rx1(1) = 4.5f;
        qp::cr_patt(1) = 9.75f;
        qp::cr_wpatt(1) = 11.25f;
        qp::r_expected(1) = 7.5f;
        qp::cchi2(1) = 1.02f;
        corundum(1);
    }
    // Corundum (R -3 c, hexagonal axes) as phase f of pattern 1, X-rays:
    // Al on 12c (z refined, B refined), O on 18e (x refined, B fixed), the
    // cell a and c refined, the overall B 0.1 refined.
    void corundum(int f, const char* name = "Al2O3 corundum") {
        krsl_crystallographic_symmetry::set_spacegroup("R -3 c", qp::spgr(f));
        crys::set_crystal_cell({4.7589f, 4.7589f, 12.991f}, {90, 90, 120}, qp::cellp(f));
        qp::phsnm(f) = name;
        qp::numspg(f) = 9;
        qp::jtyp(f, 1) = 0;
        qp::ocf(f) = 1.0f;
        qp::r_braggs(f, 1) = 2.75f;
        qp::num_refl(f, 1) = 57;
        qp::napcd(f) = 2;
        qp::napca(f) = 1;
        const float cell[6] = {4.7589f, 4.7589f, 12.991f, 90.0f, 90.0f, 120.0f};
        for (int c = 1; c <= 6; ++c) {
            qp::savec(f, c, 1) = cell[c - 1];
            qp::lpar(f, 5 + c, 1) = 0;
            qp::apar(f, 5 + c, 1) = 1.0f; // (the multipliers of the split codes)
        }
        qp::lpar(f, 6, 1) = 1;
        qp::valx(1) = 4.75891f;
        qp::svalx(1) = 0.00001f;
        qp::lpar(f, 7, 1) = 1;
        qp::lpar(f, 8, 1) = 2;
        qp::valx(2) = 12.99105f;
        qp::svalx(2) = 0.00004f;
        qp::lpar(f, 9, 1) = 3; // alpha: ignored in a hexagonal class
        qp::volum(1, f, 1) = 254.79f;
        qp::volum(2, f, 1) = 0.0004f;
        qp::par(f, 2, 1) = 0.1f;
        qp::lpar(f, 2, 1) = 5;
        qp::valx(5) = 0.1f;
        qp::svalx(5) = 0.03f;
        const int o = atoms_before(f);
        qp::natom(f) = 2;
        atom(o + 1, "Al", "AL", 0.0f, 0.0f, 0.35217f, 0.244f, 0.33333f, 12);
        qp::lp(o + 1, 3) = 3;
        qp::valx(3) = 0.35217f;
        qp::svalx(3) = 0.00002f;
        qp::lp(o + 1, 4) = 4;
        qp::valx(4) = 0.244f;
        qp::svalx(4) = 0.008f;
        atom(o + 2, "O", "O", 0.30641f, 0.0f, 0.25f, 0.281f, 0.5f, 18);
        species(1, "AL", 13.0f, 0.3449f);
        species(2, "O", 3.0485f, 0.5803f);
        qp::ptr(o + 1, 1, 1) = 1;
        qp::ptr(o + 2, 1, 1) = 2;
    }
    // The monoclinic cell 5.1, 6.2, 7.3, beta 95 of phase f, not refined.
    static void monoclinic_cell(int f) {
        qp::numspg(f) = 2;
        crys::set_crystal_cell({5.1f, 6.2f, 7.3f}, {90.0f, 95.0f, 90.0f}, qp::cellp(f));
        const float cell[6] = {5.1f, 6.2f, 7.3f, 90.0f, 95.0f, 90.0f};
        for (int k = 1; k <= 6; ++k) {
            qp::savec(f, k, 1) = cell[k - 1];
            qp::lpar(f, 5 + k, 1) = 0;
        }
    }
    static int atoms_before(int f) {
        int n = 0;
        for (int k = 1; k < f; ++k) n += qp::natom(k);
        return n;
    }
    static void atom(int a, const char* label, const char* type, float x, float y, float z, float b, float occ,
                     int mult) {
        qp::atext(a) = label;
        qp::ntyp(a) = type;
        qp::n_t(a) = 0;
        qp::multipl(a) = mult;
        for (int j = 1; j <= 18; ++j) {
            qp::xl(a, j) = 0.0f;
            qp::lp(a, j) = 0;
        }
        qp::xl(a, 1) = x;
        qp::xl(a, 2) = y;
        qp::xl(a, 3) = z;
        qp::xl(a, 4) = b;
        qp::xl(a, 5) = occ;
    }
    static void species(int s, const char* name, float a1, float dfp) {
        qp::nam(s, 1) = name;
        for (int k = 1; k <= 9; ++k) qp::ac(k, s, 1) = a1 / static_cast<float>(k);
        qp::dfp(s, 1) = dfp;
        qp::dfpp(s, 1) = 0.1f * dfp;
    }
    std::vector<std::string> lines(const std::string& name) const { return file_lines(name); }
    static int count(const std::vector<std::string>& l, const std::string& record) {
        int n = 0;
        for (const std::string& s : l) n += s == record;
        return n;
    }
    static bool has_prefix(const std::vector<std::string>& l, const std::string& p) {
        for (const std::string& s : l)
            if (s.rfind(p, 0) == 0) return true;
        return false;
    }
};

// A data name padded to 37 characters: the value follows it.
std::string pad37(std::string s) {
    s.resize(37, ' ');
    return s;
}

// The "cifsite" lines cctbx prints for a block: label x y z occupancy U.
std::vector<std::vector<std::string>> cif_sub_sites(const cif_readers::outcome& r, const std::string& block) {
    std::vector<std::vector<std::string>> v;
    for (const auto& w : r.tagged("cifsite"))
        if (w.size() >= 8 && w[1] == block) v.push_back(w);
    return v;
}

// The written file against its golden file under
// tests/fixtures/quelmark_to_cif (the writer's own output, read through and
// passed by the three readers when it was made); with KRSL_WRITE_GOLDEN set
// the test writes the golden file instead.
void cif_sub_expect_golden(const std::filesystem::path& written, const std::string& golden) {
    const std::filesystem::path g = std::filesystem::path(KRSL_FIXTURE_DIR) / "quelmark_to_cif" / golden;
    if (std::getenv("KRSL_WRITE_GOLDEN"))
        std::filesystem::copy_file(written, g, std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::string> have = krsl_test::lines_of(krsl_test::slurp(written));
    const std::vector<std::string> want = krsl_test::lines_of(krsl_test::slurp(g));
    ASSERT_FALSE(want.empty()) << "no golden file " << g;
    ASSERT_EQ(have.size(), want.size()) << golden;
    for (std::size_t i = 0; i < have.size(); ++i) EXPECT_EQ(have[i], want[i]) << golden << " line " << i + 1;
}

TEST_F(CifSubmission, CorundumPowderBlockCarriesTheRefinedStructure) {
    cif::write_cif_template("al2o3.cif", 1, 1);
    const std::vector<std::string> l = lines("al2o3.cif");
    EXPECT_EQ(l.front(), std::string(78, '#'));
    EXPECT_EQ(l.back(), "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
    EXPECT_EQ(count(l, " data_global"), 1);
    EXPECT_EQ(count(l, "data_global"), 0);
    EXPECT_EQ(count(l, "data_Al2O3 "), 1);
    EXPECT_EQ(count(l, "_audit_creation_date  28/12/2026  "), 1);
    EXPECT_EQ(count(l, "_audit_creation_method  \"Quelmark Vuzoz\""), 1);
    // The title less its first four characters (COMM).
    EXPECT_EQ(count(l, "; ' Corundum test'"), 1);
    EXPECT_EQ(count(l, "# 6. POWDER SPECIMEN AND CRYSTAL DATA"), 1);
    // Hexagonal axes: b the text of a, the angles bare.
    EXPECT_EQ(count(l, pad37("_cell_length_a") + "4.758910(10)"), 1);
    EXPECT_EQ(count(l, pad37("_cell_length_b") + "4.758910(10)"), 1);
    EXPECT_EQ(count(l, pad37("_cell_length_c") + "12.99105(4)"), 1);
    EXPECT_EQ(count(l, pad37("_cell_angle_alpha") + "90.0000"), 1);
    EXPECT_EQ(count(l, pad37("_cell_volume") + "254.79(2)"), 1);
    EXPECT_EQ(count(l, "'x-y,-y,-z+1/2'"), 1);
    EXPECT_EQ(count(l, "    _symmetry_equiv_pos_as_xyz"), 1);
    // Al: B refined 0.244(8) plus the overall B 0.1(3): U = 0.344 / 8 pi^2,
    // deviation sqrt(0.008^2 + 0.03^2) / 8 pi^2; the occupancy of the site
    // 0.33333 / (12/36), full within the five decimals of the parameter.
    // O: B fixed, the overall B added all the same.
    const std::string u_al = cif::number_text(static_cast<float>(0.344 / cif_sub_8pi2),
                                              static_cast<float>(std::hypot(0.008, 0.03) / cif_sub_8pi2));
    EXPECT_EQ(u_al, " 0.0044(4)");
    const std::string row_al = " Al  0.00000  0.00000  0.35217(2) " + u_al + "  1.00000 Uiso Al    ";
    EXPECT_EQ(count(l, row_al), 1) << row_al;
    const std::string u_o = cif::number_text(static_cast<float>(0.381 / cif_sub_8pi2),
                                             static_cast<float>(0.03 / cif_sub_8pi2));
    EXPECT_EQ(count(l, " O  0.30641  0.00000  0.25000 " + u_o + "  1.00000 Uiso O     "), 1);
    // Refinement statistics and the measured range of a 2theta pattern.
    EXPECT_EQ(count(l, "_pd_meas_number_of_points         5001"), 1);
    EXPECT_EQ(count(l, "_pd_proc_ls_prof_wR_factor         " + ktr::format("(f12.4)", 6.91f)), 1);
    EXPECT_EQ(count(l, "_pd_proc_2theta_range_min          " + ktr::format("(f12.4)", 19.99f)), 1);
    EXPECT_EQ(count(l, "_refine_ls_number_parameters      " + ktr::format("(i12)", 5)), 1);
    EXPECT_EQ(count(l, "_pd_proc_ls_prof_wR_expected       " + ktr::format("(f12.4)", 4.5f)), 1);
    EXPECT_EQ(count(l, "_pd_proc_ls_prof_cR_factor          " + ktr::format("(f12.4)", 9.75f)), 1);
    EXPECT_EQ(count(l, "_pd_proc_ls_prof_cwR_factor         " + ktr::format("(f12.4)", 11.25f)), 1);
    EXPECT_EQ(count(l, "_pd_proc_ls_prof_cwR_expected       " + ktr::format("(f12.4)", 7.5f)), 1);
    EXPECT_EQ(count(l, "_pd_proc_ls_prof_echi2          " + ktr::format("(f12.4)", 1.02f)), 1);
    EXPECT_EQ(count(l, "_refine_ls_R_I_factor           " + ktr::format("(f12.4)", 2.75f)), 1);
    EXPECT_EQ(count(l, "_refine_ls_number_reflns          " + ktr::format("(i12)", 57)), 1);
    EXPECT_EQ(count(l, "_refine_ls_number_restraints      " + ktr::format("(i12)", 3)), 1);
    // Laboratory X-rays: no wavelength record, the anode to fill.
    EXPECT_EQ(count(l, "_diffrn_radiation_type     'X-ray' "), 1);
    EXPECT_FALSE(has_prefix(l, "_diffrn_radiation_wavelength"));
    // The species of the phase, three records each.
    EXPECT_TRUE(has_prefix(l, "AL  " + ktr::format("(6f10.5)", 13.0f, 6.5f, 13.0f / 3, 3.25f, 2.6f, 13.0f / 6)));

    const cif_readers::outcome r = cif_readers::check(dir, {"al2o3.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_NE(r.text().find("structure Al2O3 sites=2 space_group=R-3c:H order=36 "
                            "cell=4.7589,4.7589,12.9911,90.0000,90.0000,120.0000"),
              std::string::npos)
        << r.text();
    const auto sites = cif_sub_sites(r, "Al2O3");
    ASSERT_EQ(sites.size(), 2u) << r.text();
    EXPECT_EQ(sites[0][2], "Al");
    EXPECT_EQ(sites[0][5], "0.35217");
    EXPECT_EQ(sites[0][6], "1.0000");
    EXPECT_EQ(sites[0][7], "0.00440"); // 0.0044(4) as written
    EXPECT_EQ(sites[1][3], "0.30641");
    EXPECT_EQ(sites[1][6], "1.0000");
}

// The occupancy of a site that is not refined is the shortest decimal
// within the precision of the control file's five decimals: with Al given
// as 0.33333 (12/36) the occupancy factor from the first site is 0.99999;
// O on 18e given as 0.5 is full (not 1.00001), O2 given as 0.25 is half
// full (not 0.50001), O4 given as 0.24690 keeps its digits (0.49380); a
// refined occupancy (O3) keeps its value and its deviation.  cctbx reads
// the occupancies written.
TEST_F(CifSubmission, UnrefinedOccupanciesKeepThePrecisionOfTheControlFile) {
    qp::natom(1) = 5;
    atom(3, "O2", "O", 0.1f, 0.0f, 0.25f, 0.3f, 0.25f, 18);
    atom(4, "O3", "O", 0.2f, 0.0f, 0.25f, 0.3f, 0.25f, 18);
    atom(5, "O4", "O", 0.4f, 0.0f, 0.25f, 0.3f, 0.24690f, 18);
    qp::lp(4, 5) = 6;
    qp::valx(6) = 0.25f;
    qp::svalx(6) = 0.0004f;
    for (int a = 3; a <= 5; ++a) qp::ptr(a, 1, 1) = 2;
    float mass = 0.0f, atz = 0.0f;
    qm_running_output::set_atz(1, mass, atz);
    EXPECT_NEAR(qp::ocf(1), 0.99999f, 1e-6f);
    cif::write_simple_cif("occupancies.cif", 1, 1);
    std::map<std::string, std::string> occupancy;
    for (const std::string& l : lines("occupancies.cif")) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.size() >= 8 && (w[0] == "Al" || w[0].rfind("O", 0) == 0)) occupancy[w[0]] = w[5];
    }
    EXPECT_EQ(occupancy["Al"], "1.00000");
    EXPECT_EQ(occupancy["O"], "1.00000");
    EXPECT_EQ(occupancy["O2"], "0.50000");
    EXPECT_EQ(occupancy["O3"], ktr::trim(ktr::adjustl(cif::number_text(0.25f / 0.5f / qp::ocf(1), 0.0004f / 0.5f / qp::ocf(1)))));
    EXPECT_EQ(occupancy["O4"], "0.49380");
    const cif_readers::outcome r = cif_readers::check(dir, {"occupancies.cif"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = cif_sub_sites(r, "Al2O3");
    ASSERT_EQ(sites.size(), 5u) << r.text();
    EXPECT_EQ(sites[1][2], "O");
    EXPECT_EQ(sites[1][6], "1.0000");
    EXPECT_EQ(sites[2][6], "0.5000");
}

// The type symbol of a site names its chemical species, whatever the
// phase: a magnetic form factor of the tables gives its element (also in a
// purely magnetic phase, Jbt 1, where earlier writers left MfE3), a
// scattering object or a magnetic form-factor model the element of its
// label, a chemical species keeps its charge, written as digit and sign;
// cctbx's scattering tables know every type written.
TEST_F(CifSubmission, TypeSymbolsNameTheChemicalSpecies) {
    struct typed {
        int jbt, n_t;
        const char *label, *type, *written;
    };
    const typed cases[] = {{1, 0, "Fe1", "MFE3", "Fe"},  {10, 1, "Fe1", "MFE3", "Fe"}, {10, 0, "Fe1", "FE", "Fe"},
                           {1, 0, "U1", "MU3", "U"},     {0, 4, "C60", "SPHS", "C"},   {0, 4, "O1", "QUAD", "O"},
                           {0, 0, "Fe1", "FE3+", "Fe3+"}, {0, 0, "Fe1", "FE+3", "Fe3+"}, {0, 0, "O1", "O-2", "O2-"},
                           {0, 0, "Cl1", "CL-", "Cl1-"}};
    std::vector<std::string> files;
    int n = 0;
    for (const typed& c : cases) {
        SCOPED_TRACE(c.type);
        qp::jbt(1) = c.jbt;
        qp::natom(1) = 1;
        atom(1, c.label, c.type, 0.0f, 0.0f, 0.35217f, 0.3f, 0.33333f, 12);
        qp::n_t(1) = c.n_t;
        files.push_back("types" + std::to_string(++n) + ".cif");
        cif::write_simple_cif(files.back(), 1, 1);
        std::vector<std::string> row;
        for (const std::string& l : lines(files.back()))
            if (l.rfind(" " + std::string(c.label) + " ", 0) == 0) row = krsl_test::words(l);
        ASSERT_EQ(row.size(), 8u);
        EXPECT_EQ(row[7], c.written);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("structure").size(), files.size()) << r.text();
    EXPECT_TRUE(r.tagged("badtype").empty()) << r.text();
}

// Radiation and form of the phase block by pattern: each file read by the
// three readers.  A laboratory X-ray source names its wavelength in the
// single-crystal form, which has no _pd_proc_wavelength (that of the
// integrated intensities, 0.71073, where the data give one; "?" where they
// give none), and not in the powder form, which has.
TEST_F(CifSubmission, RadiationAndFormFollowThePattern) {
    struct row {
        const char* file;
        int jtyp, ilor, ixunit, cry;
        bool integrated;
        std::vector<std::string> present, absent;
    };
    const std::string wl = "_diffrn_radiation_wavelength      " + ktr::format("(f12.5)", 1.54056f);
    const std::string wl_data = "_diffrn_radiation_wavelength      " + ktr::format("(f12.5)", 0.71073f);
    const std::string wl_unknown = "_diffrn_radiation_wavelength      ?";
    const row rows[] = {
        {"lab.cif", 0, 0, 0, 0, false, {"_diffrn_source_target       ? # Put here the chemical symbol of the anode"},
         {wl, "# 6. CRYSTAL DATA"}},
        {"synchrotron.cif", 2, 3, 0, 0, false,
         {"_diffrn_source          'Synchrotron' ",
          "_diffrn_radiation_type  ?  # Put here the name of the beam-line and site ", wl},
         {}},
        {"neutrons.cif", 1, 0, 0, 0, false,
         {"_diffrn_source           'nuclear reactor' ", wl, "    _atom_type_scat_length_neutron      ",
          "AL  " + ktr::format("(f10.5)", 0.3449f) + " V.F._Sears_Neutron_News_3_26_(1992)"},
         {"    _atom_type_scat_Cromer_Mann_a1 "}},
        {"tof.cif", 1, 0, 1, 0, false,
         {"_diffrn_radiation_type   'TOF Neutron Diffraction' ", "_pd_instr_dist_src/spec           ?",
          "# The following three items are used for time-of-flight measurements only."},
         {wl, "_pd_proc_2theta_range_min          " + ktr::format("(f12.4)", 19.99f)}},
        {"electrons.cif", 4, 0, 0, 0, false,
         {"_diffrn_radiation_type           'Electrons' ", wl, "    _atom_type_scat_Cromer_Mann_c "},
         {}},
        {"single.cif", 0, 0, 0, 1, false,
         {"# 6. CRYSTAL DATA", "_computing_data_reduction            'MORVELA (KRSL-v.1)'",
          "_exptl_crystal_F_000                 ?", "_refine_ls_number_reflns             ?", wl},
         {"_pd_meas_number_of_points         5001", "_pd_proc_ls_prof_R_factor          " +
                                                        ktr::format("(f12.4)", 5.12f)}},
        {"integrated.cif", 0, 0, 0, 0, true,
         {"# 6. CRYSTAL DATA", "_diffrn_reflns_limit_l_max           ?", wl_data},
         {"_pd_spec_mounting                         # This field should be", wl}},
        {"integrated_unknown.cif", 0, 0, 0, 0, true, {"_diffrn_radiation_type     'X-ray' ", wl_unknown},
         {wl, "_diffrn_radiation_wavelength      " + ktr::format("(f12.5)", 0.0f)}},
    };
    std::vector<std::string> files;
    for (const row& c : rows) {
        SCOPED_TRACE(c.file);
        qp::jtyp(1, 1) = c.jtyp;
        qp::ilor(1) = c.ilor;
        qp::ixunit(1) = c.ixunit;
        qp::icryg = c.cry;
        qi::cry_pat(1) = c.integrated;
        qp::r_lambda(1, 1) = std::string(c.file) == "integrated_unknown.cif" ? 0.0f : 0.71073f;
        cif::write_cif_template(c.file, 1, 1);
        const std::vector<std::string> l = lines(c.file);
        for (const std::string& s : c.present) EXPECT_EQ(count(l, s), 1) << s;
        for (const std::string& s : c.absent) EXPECT_EQ(count(l, s), 0) << s;
        if (std::string(c.file) != "integrated_unknown.cif") cif_sub_expect_golden(dir / c.file, c.file);
        files.push_back(c.file);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok").size(), 3 * files.size()) << r.text();
}

// The wavelength of single-crystal data is theirs: a simulation of
// single-crystal intensities at 0.84 A (the single-crystal line of
// pbso4_sx_sim.pcr) named the default first wavelength of a pattern,
// 1.54056, which the run never used.  A Laue data set, measured with a band
// of wavelengths, was "Constant Wavelength Neutron Diffraction" at 1.54056:
// it is Laue diffraction, its one wavelength unknown and its band in a
// comment.  The SHELX file takes the same wavelength.
TEST_F(CifSubmission, SingleCrystalSimulationAndLaueDataNameTheirWavelength) {
    struct row {
        const char* file;
        int ixunit, cry;
        bool integrated;
        std::vector<std::string> present, absent;
    };
    const std::string wl = "_diffrn_radiation_wavelength      ";
    const row rows[] = {
        {"simulated.cif", 0, 4, false,
         {"_diffrn_radiation_type   'Constant Wavelength Neutron Diffraction' ", wl + ktr::format("(f12.5)", 0.84f)},
         {wl + ktr::format("(f12.5)", 1.54056f)}},
        {"laue.cif", 10, 1, true,
         {"_diffrn_radiation_type   'Laue Neutron Diffraction' ", wl + "?  # the band  0.70000 to  3.00000 A"},
         {wl + ktr::format("(f12.5)", 1.54056f), "_diffrn_radiation_type   'Constant Wavelength Neutron Diffraction' "}},
    };
    std::vector<std::string> files;
    for (const row& c : rows) {
        SCOPED_TRACE(c.file);
        qp::jtyp(1, 1) = 1;
        qp::ilor(1) = 0;
        qp::ixunit(1) = c.ixunit;
        qp::icryg = c.cry;
        qi::cry_pat(1) = c.integrated;
        qp::lamda(1, 1) = 1.54056f; // the default of a pattern
        qp::r_lambda(1, 1) = c.ixunit == 10 ? 0.0f : 0.84f;
        qp::lambda_min(1) = 0.7f;
        qp::lambda_max(1) = 3.0f;
        EXPECT_FLOAT_EQ(cif::pattern_wavelength(1), c.ixunit == 10 ? 0.0f : 0.84f);
        cif::write_cif_template(c.file, 1, 1);
        const std::vector<std::string> l = lines(c.file);
        for (const std::string& t : c.present) EXPECT_EQ(count(l, t), 1) << t;
        for (const std::string& t : c.absent) EXPECT_EQ(count(l, t), 0) << t;
        files.push_back(c.file);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok").size(), 3 * files.size()) << r.text();
}

// Two phases of one name, a third without a name, a fourth magnetic: one
// report block, a block of its own for each phase written, the species of
// each phase in its own block.
TEST_F(CifSubmission, SeveralPhasesGetOneReportBlockAndNamesOfTheirOwn) {
    qp::nphase = 4;
    corundum(2, "al2o3 second");
    corundum(3, "   ");
    corundum(4, "Magnetic one");
    qp::gshubnikov(4) = true;
    cif::write_cif_template("phases.cif", 4, 1);
    cif_sub_expect_golden(dir / "phases.cif", "phases.cif");
    const std::vector<std::string> l = lines("phases.cif");
    EXPECT_EQ(count(l, " data_global"), 1);
    EXPECT_EQ(count(l, "data_global"), 0);
    EXPECT_EQ(count(l, "data_Al2O3 "), 1);
    EXPECT_EQ(count(l, "data_al2o3_2 "), 1);
    EXPECT_EQ(count(l, "data_phase_3 "), 1);
    EXPECT_FALSE(has_prefix(l, "data_Magnetic"));
    EXPECT_EQ(count(l, " International_Tables_for_Crystallography_Vol.C(1991)_Tables_6.1.1.4_and_6.1.1.5"), 6);
    EXPECT_EQ(count(l, "# 5. CHEMICAL DATA"), 3);
    const cif_readers::outcome r = cif_readers::check(dir, {"phases.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_NE(r.text().find("blocks=4"), std::string::npos) << r.text();
    EXPECT_EQ(cif_sub_sites(r, "phase_3").size(), 2u) << r.text();
}

// What earlier writers left as loops without rows or rows short of a
// value: no operator, no atom, an anisotropic phase without anisotropic
// atoms, a displacement kind outside 0 to 5.
TEST_F(CifSubmission, NoEmptyLoopAndNoShortRow) {
    qp::nphase = 3;
    corundum(2, "Empty");
    corundum(3, "Odd");
    qp::natom(2) = 0;
    qp::spgr(2).multiplicity = 0;
    qp::ianis(3) = 1;
    qp::n_t(atoms_before(3) + 2) = 7;
    cif::write_cif_template("faults.cif", 3, 1);
    cif::write_simple_cif("faults_parent.cif", 3, 1);
    for (const char* name : {"faults.cif", "faults_parent.cif"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> l = lines(name);
        EXPECT_EQ(count(l, "    _atom_site_label"), 2);
        EXPECT_EQ(count(l, "    _symmetry_equiv_pos_as_xyz"), 2);
        EXPECT_EQ(count(l, "    _atom_site_aniso_label "), 0);
        EXPECT_EQ(count(l, " O  0.30641  0.00000  0.25000 ?  1.00000 . O     "), 1);
    }
    const cif_readers::outcome r = cif_readers::check(dir, {"faults.cif", "faults_parent.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

TEST_F(CifSubmission, NumberTextsOfValueAndDeviation) {
    EXPECT_EQ(cif::number_text(0.2512f, 0.0004f), " 0.2512(4)");
    EXPECT_EQ(cif::number_text(5.43f, 0.015f), " 5.430(15)");
    EXPECT_EQ(cif::number_text(12.3f, 1.5f), " 12.3(15)");
    // (a negative value keeps the decimals of its positive twin)
    EXPECT_EQ(cif::number_text(-0.5f, 0.0f), "-0.50000");
    EXPECT_EQ(cif::number_text(0.5f, 0.0f), " 0.50000");
    // A value that is not finite is unknown, "?": before, NaN(10), or INF
    // for minus infinity; a negative or non-finite deviation is left out
    // (before, a negative one left the row without its value).
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct number_case {
        float value, sigma;
        const char* text;
    };
    for (const number_case& c : {number_case{nan, 0.01f, "?"}, number_case{nan, 0.0f, "?"}, number_case{inf, 0.01f, "?"},
                                 number_case{-inf, 0.0f, "?"}, number_case{1.5f, -0.01f, " 1.50000"},
                                 number_case{1.5f, nan, " 1.50000"}}) {
        EXPECT_EQ(cif::number_text(c.value, c.sigma), c.text) << c.value << " " << c.sigma;
        EXPECT_EQ(cif::cif_number(c.value, c.sigma), c.text) << c.value << " " << c.sigma;
    }
    std::string row = " O1";
    cif::append_item(row, " 0.25000   ");
    cif::append_item(row, "-0.1(2)");
    EXPECT_EQ(row, " O1  0.25000 -0.1(2)");
}

// U = (B + B_ov) / 8 pi^2 and Ueq of anisotropic atoms in a monoclinic
// cell against cctbx.adptbx; the deviations of B and B_ov added in
// quadrature, those of the U_ij carried through Ueq.
TEST_F(CifSubmission, DisplacementsAgainstCctbx) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/quelmark_to_cif/adp_monoclinic_cctbx.txt");
    ASSERT_TRUE(in.good());
    std::string word;
    float cell[6];
    in >> word;
    ASSERT_EQ(word, "cell");
    for (float& c : cell) in >> c;
    crys::set_crystal_cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, qp::cellp(1));
    int anis = 0, iso = 0, bov_anis = 0;
    // Atom 1 anisotropic with the U_ij given, its betas fixed.
    auto anisotropic_atom = [](const crys::adp6& u) {
        const crys::adp6 beta = crys::convert_u_betas(u, qp::cellp(1));
        qp::n_t(1) = 2;
        for (int k = 1; k <= 6; ++k) {
            qp::xl(1, 12 + k) = beta(k);
            qp::lp(1, 12 + k) = 0;
        }
        return beta;
    };
    // The overall B of the phase refined as parameter 2, s.u. 0.04.
    auto refined_overall_b = [](float bov) {
        qp::par(1, 2, 1) = bov;
        qp::lpar(1, 2, 1) = 2;
        qp::valx(2) = bov;
        qp::svalx(2) = 0.04f;
    };
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream s(line);
        s >> word;
        SCOPED_TRACE(line);
        if (word == "aniso") {
            crys::adp6 u;
            for (int k = 1; k <= 6; ++k) s >> u(k);
            double ueq = 0.0;
            s >> ueq;
            const crys::adp6 beta = anisotropic_atom(u);
            qp::lp(1, 13) = 1;
            qp::a(1, 13) = 1.0f; // the multiplier of the split code
            qp::par(1, 2, 1) = 0.0f; // no overall B (below with one)
            qp::lpar(1, 2, 1) = 0;
            qp::svalx(1) = 0.1f * beta(1);
            const cif::adp_value_type r = cif::atom_adp(1, 1, 1);
            EXPECT_EQ(r.kind, "Uani");
            EXPECT_NEAR(r.u, ueq, 2.0e-6 * ueq);
            // Only beta11 has a deviation: Ueq's deviation is its part in Ueq.
            const double c11 = cell[0] * cell[0] * qp::cellp(1).rcell_par(1) * qp::cellp(1).rcell_par(1) / 3.0;
            EXPECT_NEAR(r.sigma, c11 * 0.1 * u(1), 1.0e-6 * u(1));
            ++anis;
        } else if (word == "bovaniso") {
            // The overall B of a powder pattern acts on the anisotropic atom
            // as on every other: Ueq is that of U_ij + U_ov G*_ij / (a*_i
            // a*_j) (before, of the U_ij alone), its deviation that of B_ov
            // beside those of the betas.
            crys::adp6 u;
            for (int k = 1; k <= 6; ++k) s >> u(k);
            float bov = 0.0f;
            s >> bov;
            crys::adp6 with_bov;
            for (int k = 1; k <= 6; ++k) s >> with_bov(k);
            double ueq = 0.0;
            s >> ueq;
            anisotropic_atom(u);
            refined_overall_b(bov);
            // The tensor of the overall B on the reciprocal axes is cctbx's
            // u_iso_as_u_cif, element by element (U13 the one the oblique
            // axes give), and so is its deviation for the s.u. of B_ov.
            const cif::overall_b_type ov = cif::overall_b(1, 1);
            EXPECT_EQ(ov.number, 2);
            EXPECT_FLOAT_EQ(ov.value, bov);
            for (int k = 1; k <= 6; ++k) {
                const std::size_t j = static_cast<std::size_t>(k - 1);
                const double want = with_bov(k) - u(k);
                EXPECT_NEAR(ov.u[j], want, 2.0e-8) << "U" << k;
                EXPECT_NEAR(ov.su[j], std::fabs(want) * 0.04 / std::fabs(bov), 2.0e-8) << "U" << k;
            }
            cif::adp_value_type r = cif::atom_adp(1, 1, 1);
            EXPECT_EQ(r.kind, "Uani");
            EXPECT_NEAR(r.u, ueq, 2.0e-6 * ueq);
            EXPECT_NEAR(r.sigma, 0.04 / cif_sub_8pi2, 1.0e-8);
            // In a pattern of integrated intensities the slot is a scale
            // factor, which no U takes.
            qi::cry_pat(1) = true;
            r = cif::atom_adp(1, 1, 1);
            EXPECT_NEAR(r.u, crys::u_equiv(qp::cellp(1), u), 2.0e-6 * ueq);
            EXPECT_EQ(r.sigma, 0.0f);
            qi::cry_pat(1) = false;
            ++bov_anis;
        } else if (word == "iso") {
            float b = 0, bov = 0;
            double uref = 0;
            s >> b >> bov >> uref;
            qp::n_t(1) = 0;
            qp::xl(1, 4) = b;
            qp::lp(1, 4) = 0;
            refined_overall_b(bov);
            cif::adp_value_type r = cif::atom_adp(1, 1, 1);
            EXPECT_EQ(r.kind, "Uiso");
            EXPECT_NEAR(r.u, uref, 1.0e-7);
            EXPECT_NEAR(r.sigma, 0.04 / cif_sub_8pi2, 1.0e-8);
            qp::lp(1, 4) = 3;
            qp::valx(3) = b;
            qp::svalx(3) = 0.03f;
            r = cif::atom_adp(1, 1, 1);
            EXPECT_NEAR(r.u, uref, 1.0e-7);
            EXPECT_NEAR(r.sigma, 0.05 / cif_sub_8pi2, 1.0e-8);
            // (integrated intensities: B alone; before, B + Sc2)
            qi::cry_pat(1) = true;
            r = cif::atom_adp(1, 1, 1);
            EXPECT_NEAR(r.u, b / cif_sub_8pi2, 1.0e-7);
            EXPECT_NEAR(r.sigma, 0.03 / cif_sub_8pi2, 1.0e-8);
            qi::cry_pat(1) = false;
            ++iso;
        }
    }
    EXPECT_EQ(anis, 3);
    EXPECT_EQ(iso, 3);
    EXPECT_EQ(bov_anis, 2);
    qp::n_t(1) = 6;
    EXPECT_FALSE(cif::atom_adp(1, 1, 1).defined);
    EXPECT_EQ(cif::atom_adp(1, 1, 1).kind, ".");
}

// An anisotropic atom in the monoclinic cell written in both files, with
// the overall B 0.25 of the phase: the U_ij carry it as cctbx.adptbx's
// u_iso_as_u_cif gives it (tools/gen_cif_submission_adp_cctbx.py; before,
// the U_ij lacked it while Uiso of an isotropic atom had it), and cctbx
// reads them and finds their Ueq in the site.
TEST_F(CifSubmission, AnisotropicAtomReadBackByCctbx) {
    krsl_crystallographic_symmetry::set_spacegroup("P 1 21/c 1", qp::spgr(1));
    crys::set_crystal_cell({7.123f, 9.456f, 5.234f}, {90.0f, 104.56f, 90.0f}, qp::cellp(1));
    qp::numspg(1) = 2;
    const float cell[6] = {7.123f, 9.456f, 5.234f, 90.0f, 104.56f, 90.0f};
    for (int c = 1; c <= 6; ++c) {
        qp::savec(1, c, 1) = cell[c - 1];
        qp::lpar(1, 5 + c, 1) = 0;
    }
    qp::natom(1) = 1;
    qp::ianis(1) = 1;
    atom(1, "C1", "C", 0.1f, 0.2f, 0.3f, 0.0f, 1.0f, 4);
    qp::n_t(1) = 2;
    crys::adp6 u;
    const float uv[6] = {0.0120f, 0.0150f, 0.0180f, 0.0f, 0.0030f, 0.0f};
    for (int k = 1; k <= 6; ++k) u(k) = uv[k - 1];
    const crys::adp6 beta = crys::convert_u_betas(u, qp::cellp(1));
    for (int k = 1; k <= 6; ++k) qp::xl(1, 12 + k) = beta(k);
    qp::par(1, 2, 1) = 0.25f;
    qp::lpar(1, 2, 1) = 0;
    species(3, "C", 2.31f, 0.017f);
    qp::ptr(1, 1, 1) = 3;
    cif::write_cif_template("mono.cif", 1, 1);
    cif::write_simple_cif("mono_parent.cif", 1, 1);
    for (const char* name : {"mono.cif", "mono_parent.cif"}) {
        const std::vector<std::string> l = lines(name);
        EXPECT_EQ(count(l, "    _atom_site_aniso_type_symbol"), 1) << name;
        EXPECT_TRUE(has_prefix(l, " C1  0.10000  0.20000  0.30000  0.01830 ")) << name;
        std::string rows;
        for (const std::string& x : l)
            if (x.rfind(" C1 ", 0) == 0) rows += x + "\n";
        EXPECT_TRUE(has_prefix(l, " C1  0.01517  0.01817  0.02117  0.00000  0.00380  0.00000  C")) << name << "\n" << rows;
    }
    const cif_readers::outcome r = cif_readers::check(dir, {"mono.cif", "mono_parent.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto sites = cif_sub_sites(r, "Al2O3");
    ASSERT_EQ(sites.size(), 2u) << r.text(); // one in each file
    // (cctbx's Ueq of the U_ij as written, to five decimals each)
    for (const auto& s : sites) EXPECT_NEAR(std::stod(s[7]), 0.0183042, 1.0e-5) << r.text();
}

// The anisotropic loop names each site by the species of its site row (the
// aniso type symbol is a child of the atom type): an ion O-2 as O2-, a
// magnetic form factor MFE3 of an anisotropic magnetic atom (N_t 3) as Fe,
// not the raw form-factor names of the control file.
TEST_F(CifSubmission, AnisotropicLoopNamesTheSpeciesOfTheSiteRow) {
    struct typed {
        int jbt, n_t;
        const char *label, *type, *written;
    };
    krsl_crystallographic_symmetry::set_spacegroup("P 1 21/c 1", qp::spgr(1));
    monoclinic_cell(1);
    const typed cases[] = {{0, 2, "O1", "O-2", "O2-"}, {10, 3, "Fe1", "MFE3", "Fe"}};
    int n = 0;
    for (const typed& c : cases) {
        SCOPED_TRACE(c.type);
        qp::jbt(1) = c.jbt;
        qp::natom(1) = 1;
        qp::ianis(1) = 1;
        atom(1, c.label, c.type, 0.1f, 0.2f, 0.3f, 0.0f, 1.0f, 4);
        qp::n_t(1) = c.n_t;
        crys::adp6 u;
        const float uv[6] = {0.0120f, 0.0150f, 0.0180f, 0.0f, 0.0030f, 0.0f};
        for (int k = 1; k <= 6; ++k) u(k) = uv[k - 1];
        const crys::adp6 beta = crys::convert_u_betas(u, qp::cellp(1));
        for (int k = 1; k <= 6; ++k) qp::xl(1, 12 + k) = beta(k);
        const std::string file = "aniso_types" + std::to_string(++n) + ".cif";
        cif::write_simple_cif(file, 1, 1);
        std::vector<std::vector<std::string>> rows;
        for (const std::string& l : lines(file))
            if (l.rfind(" " + std::string(c.label) + " ", 0) == 0) rows.push_back(krsl_test::words(l));
        ASSERT_EQ(rows.size(), 2u) << file; // the site row, then the anisotropic row
        EXPECT_EQ(rows[0].back(), c.written);
        EXPECT_EQ(rows[1].back(), c.written);
    }
}

// P 1 2/c 1 as a phase given by its symbol and as one given by its two
// listed operators with the centre implied (Cen 2, no inversion partner
// listed, so that the group built holds x,y,z and -x,y,-z+1/2 only): Fe1 on
// the inversion centre 2a (stored 2/4), O1 on a general position (4/4),
// Ca1 on the two-fold axis 2e (2/4), all fully occupied.  The occupancy
// factor and the occupancies come from the final occupancy pass; the atom
// rows of both files are the same, every site has occupancy 1, and cctbx
// builds P 1 2/c 1 with occupancy 1 on each site.  Fe1 comes first, so
// that the occupancy factor is taken from a site on the centre.
TEST_F(CifSubmission, CentricPhaseGivenByItsOperatorsKeepsItsOccupancies) {
    struct form {
        const char* file;
        bool operators;
    };
    std::vector<std::vector<std::string>> rows;
    for (const form& c : {form{"by_symbol.cif", false}, form{"by_operators.cif", true}}) {
        SCOPED_TRACE(c.file);
        namespace symm = krsl_crystallographic_symmetry;
        if (c.operators)
            symm::set_spacegroup("P 1 2/c 1", qp::spgr(1), std::vector<std::string>{"x,y,z", "-x,y,-z+1/2"}, 2, "FIX");
        else
            symm::set_spacegroup("P 1 2/c 1", qp::spgr(1));
        ASSERT_FALSE(symm::err_symm);
        ASSERT_EQ(qp::spgr(1).multiplicity, c.operators ? 2 : 4);
        qp::mltg(1) = 2;
        qp::icet(1) = 2;
        qp::flat(1) = 2.0f;
        monoclinic_cell(1);
        qp::lpar(1, 2, 1) = 0;
        qp::par(1, 2, 1) = 0.0f;
        qp::phsnm(1) = "Centric";
        qp::natom(1) = 3;
        atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0);
        atom(2, "O1", "O", 0.2f, 0.3f, 0.1f, 0.5f, 1.0f, 0);
        atom(3, "Ca1", "CA", 0.0f, 0.3f, 0.25f, 0.5f, 0.5f, 0);
        for (int a = 1; a <= 3; ++a) qp::ptr(a, 1, 1) = a;
        species(1, "FE", 11.0f, 0.3f);
        species(2, "O", 3.0485f, 0.05f);
        species(3, "CA", 8.6f, 0.2f);
        float mass = 0.0f, atz = 0.0f;
        qm_running_output::set_atz(1, mass, atz);
        EXPECT_NEAR(qp::ocf(1), 1.0f, 1e-5f);
        for (int a = 1; a <= 3; ++a) EXPECT_NEAR(qm_running_output::occup(a), 1.0f, 1e-5f) << a;
        // The cell holds 2 Fe, 4 O and 2 Ca.
        const float fe = krsl_scattering_chemical_tables::get_atomic_mass("FE");
        const float o = krsl_scattering_chemical_tables::get_atomic_mass("O");
        const float ca = krsl_scattering_chemical_tables::get_atomic_mass("CA");
        EXPECT_NEAR(mass, 2.0f * fe + 4.0f * o + 2.0f * ca, 1e-2f);
        cif::write_simple_cif(c.file, 1, 1);
        std::vector<std::string> atom_rows;
        for (const std::string& l : lines(c.file))
            for (const char* label : {" Fe1 ", " O1 ", " Ca1 "})
                if (l.rfind(label, 0) == 0) atom_rows.push_back(l);
        ASSERT_EQ(atom_rows.size(), 3u);
        for (const std::string& l : atom_rows) {
            const std::vector<std::string> w = krsl_test::words(l);
            ASSERT_GE(w.size(), 7u) << l;
            EXPECT_NEAR(std::stof(w[5]), 1.0f, 1e-4f) << l; // label, x, y, z, U, occupancy
        }
        rows.push_back(atom_rows);
    }
    EXPECT_EQ(rows[0], rows[1]);
    const cif_readers::outcome r = cif_readers::check(dir, {"by_symbol.cif", "by_operators.cif"}, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 2u) << r.text();
    for (const auto& s : structures) {
        EXPECT_EQ(s[3], "space_group=P12/c1") << r.text();
        EXPECT_EQ(s[4], "order=4") << r.text();
    }
    const auto sites = r.tagged("cifsite");
    ASSERT_EQ(sites.size(), 6u) << r.text();
    for (const auto& s : sites) EXPECT_NEAR(std::stof(s[6]), 1.0f, 1e-4f) << r.text();
}

// A group given by its operators is named in the symmetry items when its
// operators (with the inversion partners of an implied centre) are a
// setting of the table: P 1 2/c 1 from x,y,z and -x,y,-z+1/2 with the
// centre implied; the same two operators without a centre are the two-fold
// axis at z = 1/4, a setting the table does not hold, and the symbols are
// then unknown ("?", not 'unknown').  cctbx builds the group of the
// operators in both.
TEST_F(CifSubmission, GroupGivenByItsOperatorsIsNamedWhenTheTableHoldsIt) {
    namespace symm = krsl_crystallographic_symmetry;
    struct named {
        int icet;
        const char *system, *hm, *hall, *cctbx;
    };
    const named cases[] = {{2, "Monoclinic", "'P 1 2/c 1'", "'-P 2yc'", "space_group=P12/c1"},
                           {1, "?", "?", "?", "space_group=P121(a,b,c-1/4)"}};
    std::vector<std::string> files;
    for (const named& c : cases) {
        SCOPED_TRACE(c.icet);
        symm::set_spacegroup("P 1 2/c 1", qp::spgr(1), std::vector<std::string>{"x,y,z", "-x,y,-z+1/2"}, 2, "FIX");
        ASSERT_FALSE(symm::err_symm);
        qp::mltg(1) = 2;
        qp::icet(1) = c.icet;
        monoclinic_cell(1);
        files.push_back("named" + std::to_string(c.icet) + ".cif");
        cif::write_simple_cif(files.back(), 1, 1);
        const std::vector<std::string> l = lines(files.back());
        EXPECT_EQ(count(l, std::string("_symmetry_cell_setting                ") + c.system), 1);
        EXPECT_EQ(count(l, std::string("_symmetry_space_group_name_H-M       ") + c.hm), 1);
        EXPECT_EQ(count(l, std::string("_symmetry_space_group_name_Hall      ") + c.hall), 1);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 2u) << r.text();
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(structures[k][3], cases[k].cctbx) << r.text();
}

// A group of two origins is named in its second origin, which a symbol
// without a suffix means in the tables of this library, by the symbol with
// ":2": gemmi builds the structure from the H-M symbol alone and took
// 'F d -3 m' for the first origin, so that Si on 8a at 1/8,1/8,1/8 of the
// second gave 16 sites in the cell.  The first origin keeps its ":1", a
// group of one origin its plain symbol; gemmi and cctbx build each group
// with the 8 (4) sites of the cell.
TEST_F(CifSubmission, SecondOriginIsNamedForReadersOfTheSymbol) {
    namespace symm = krsl_crystallographic_symmetry;
    struct origin_case {
        const char *group, *file, *written, *gemmi;
        float x;
        int sites;
    };
    const origin_case cases[] = {{"F d -3 m", "origin2.cif", "'F d -3 m:2'", "space_group=Fd-3m:2", 0.125f, 8},
                                 {"F d -3 m:1", "origin1.cif", "'F d -3 m:1'", "space_group=Fd-3m:1", 0.0f, 8},
                                 {"F m -3 m", "one_origin.cif", "'F m -3 m'", "space_group=Fm-3m", 0.0f, 4}};
    std::vector<std::string> files;
    for (const origin_case& c : cases) {
        SCOPED_TRACE(c.group);
        symm::set_spacegroup(c.group, qp::spgr(1));
        ASSERT_FALSE(symm::err_symm);
        qp::numspg(1) = 7;
        crys::set_crystal_cell({5.431f, 5.431f, 5.431f}, {90.0f, 90.0f, 90.0f}, qp::cellp(1));
        for (int k = 1; k <= 6; ++k) {
            qp::savec(1, k, 1) = k <= 3 ? 5.431f : 90.0f;
            qp::lpar(1, 5 + k, 1) = 0;
        }
        qp::lpar(1, 2, 1) = 0;
        qp::par(1, 2, 1) = 0.0f;
        qp::phsnm(1) = "Silicon";
        qp::natom(1) = 1;
        qp::ocf(1) = 1.0f;
        // Stored occupancy: the site's share of the general position.
        atom(1, "Si", "SI", c.x, c.x, c.x, 0.45f,
             static_cast<float>(c.sites) / static_cast<float>(qp::spgr(1).multiplicity), c.sites);
        qp::ptr(1, 1, 1) = 1;
        species(1, "SI", 4.1491f, 0.171f);
        files.push_back(c.file);
        cif::write_simple_cif(c.file, 1, 1);
        EXPECT_EQ(count(lines(c.file), std::string("_symmetry_space_group_name_H-M       ") + c.written), 1);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto built = r.tagged("gemmistructure");
    ASSERT_EQ(built.size(), 3u) << r.text();
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(built[k][2], cases[k].gemmi) << r.text();
        EXPECT_EQ(built[k][3], "cell_sites=" + std::to_string(cases[k].sites)) << r.text();
    }
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 3u) << r.text();
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(structures[k][3], cases[k].gemmi) << r.text();
}

// The simple structure file: header, one block per phase with its audit
// records, a mode phase with the deviations of its coordinates from the
// amplitudes that move the atom; read by the three readers.
TEST_F(CifSubmission, SimpleStructureFileOfAModeRun) {
    qp::nphase = 2;
    corundum(2, "Modes of corundum");
    qp::jbt(2) = 6;
    set_mode_tables(2, {{1, "O", "GM1", {0.01f, 0.0f, 0.0f}, 2.0f}}, 1);
    set_amplitude(2, 0, 1, 0.5f, 2);
    qp::svalx(2) = 0.3f;
    qp::jobtyp(1) = 2; // a simulation: the cell bare
    cif::write_simple_cif("run_parent.cif", 2, 1);
    cif_sub_expect_golden(dir / "run_parent.cif", "run_parent.cif");
    const std::vector<std::string> l = lines("run_parent.cif");
    EXPECT_EQ(l[1], "###      Quelmark-generated Simple CIF       (version: May 2019)           ###");
    EXPECT_EQ(count(l, "data_Al2O3 "), 1);
    EXPECT_EQ(count(l, "data_Modes "), 1);
    EXPECT_EQ(count(l, "_audit_creation_date  28/12/2026  "), 2);
    EXPECT_EQ(count(l, pad37("_cell_length_a") + "4.75890"), 2);
    // The parent structure: the coordinates with the deviations of their
    // own parameters (none here); in the submission template the mode
    // phase takes the deviation of x of O from its amplitude, 0.01 x 2 x 0.3.
    EXPECT_TRUE(has_prefix(l, " O  0.30641  0.00000  0.25000 "));
    EXPECT_FALSE(has_prefix(l, " O  0.306(6)"));
    cif::write_cif_template("run.cif", 2, 1);
    const std::vector<std::string> t = lines("run.cif");
    EXPECT_TRUE(has_prefix(t, " O  0.306(6)  0.00000  0.25000 "));
    EXPECT_TRUE(has_prefix(t, " O  0.30641  0.00000  0.25000 "));
    const cif_readers::outcome r = cif_readers::check(dir, {"run_parent.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(cif_sub_sites(r, "Modes").size(), 2u) << r.text();
}

// Labels that a CIF reader would take for something else as a bare word (a
// data name, a reserved word, the start of a quoted value or text field, a
// block or loop keyword, the unknown or inapplicable value) are written
// between quotes in the site and U_ij loops of both files; a plain label
// stays as it is.  Unquoted, "_O1" ended the loop and every reader refused
// the file.  cctbx reads each label back as the control file gives it.
TEST_F(CifSubmission, LabelsAReaderWouldMisreadAreQuoted) {
    struct label_case {
        const char *label, *written;
    };
    static const label_case cases[] = {
        {"_O1", "'_O1'"},       {"[O1]", "'[O1]'"},     {"$O1", "'$O1'"},       {"'O1", "''O1'"},
        {";O1", "';O1'"},       {"#O1", "'#O1'"},       {"loop_", "'loop_'"},   {"Data_1", "'Data_1'"},
        {"save_1", "'save_1'"}, {".", "'.'"},           {"?", "'?'"},           {"O'1", "O'1"},
        {"Al#1", "Al#1"},       {"O_1", "O_1"},
    };
    std::vector<std::string> files;
    for (const label_case& c : cases) {
        SCOPED_TRACE(c.label);
        qp::nphase = 1;
        corundum(1);
        qp::atext(2) = c.label;
        qp::ianis(1) = 1;
        qp::n_t(2) = 2;
        qp::xl(2, 13) = 0.004f;
        qp::xl(2, 14) = 0.004f;
        qp::xl(2, 15) = 0.001f;
        const std::string n = std::to_string(files.size() / 2 + 1);
        files.push_back("labels_" + n + ".cif");
        files.push_back("labels_" + n + "_parent.cif");
        cif::write_cif_template(files[files.size() - 2], 1, 1);
        cif::write_simple_cif(files.back(), 1, 1);
        for (const std::string& name : {files[files.size() - 2], files.back()}) {
            SCOPED_TRACE(name);
            // The site row and the U_ij row begin with the label so written.
            int rows = 0;
            for (const std::string& r : lines(name)) rows += r.rfind(" " + std::string(c.written) + " ", 0) == 0;
            EXPECT_EQ(rows, 2);
        }
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    // Two sites in each file, the files in their order.
    const std::vector<std::vector<std::string>> sites = cif_sub_sites(r, "Al2O3");
    ASSERT_EQ(sites.size(), 2 * files.size()) << r.text();
    for (std::size_t k = 0; k < files.size(); ++k) EXPECT_EQ(sites[2 * k + 1][2], cases[k / 2].label) << files[k];
}

// Two labels that differ only in characters without markup would both be
// "?1" in the CIF files: the second is "?1_2" in the site loop and in the
// U_ij loop of both files, so every reader keeps two sites (before, both
// rows named "?1", and the U_ij row of the second went to the first).
TEST_F(CifSubmission, LabelsWrittenAlikeAreMadeDistinct) {
    qp::nphase = 1;
    corundum(1);
    qp::atext(1) = "\xe4\xb8\xad" "1";
    qp::atext(2) = "\xe6\x96\x87" "1";
    qp::ianis(1) = 1;
    qp::n_t(2) = 2;
    qp::xl(2, 13) = 0.004f;
    qp::xl(2, 14) = 0.004f;
    qp::xl(2, 15) = 0.001f;
    const std::vector<std::string> files = {"alike.cif", "alike_parent.cif"};
    cif::write_cif_template(files[0], 1, 1);
    cif::write_simple_cif(files[1], 1, 1);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        int first = 0, second = 0;
        for (const std::string& r : lines(name)) {
            first += r.rfind(" ?1 ", 0) == 0;
            second += r.rfind(" ?1_2 ", 0) == 0;
        }
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 2);
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const std::vector<std::vector<std::string>> sites = cif_sub_sites(r, "Al2O3");
    ASSERT_EQ(sites.size(), 4u) << r.text();
    for (std::size_t k : {0u, 2u}) {
        EXPECT_EQ(sites[k][2], "?1") << r.text();
        EXPECT_EQ(sites[k + 1][2], "?1_2") << r.text();
    }
}

// Titles, phase names and labels that a user may write in another script
// or with a tab: the title and the labels are written in ASCII (the markup
// of the CIF conventions for a subscript, "?" for a byte that begins no
// UTF-8 character), the block code of the phase is its first word (a
// tab ends it) in the characters of a code ("_" for each other one).
// Before, a UTF-8 title made iotbx refuse the file as binary, a Latin-1
// byte made gemmi and PyCifRW refuse it, and "Al2O3<tab>low" gave the block
// code Al2O3 and a stray value "low".
TEST_F(CifSubmission, TextsOutsideAsciiAndTabsLeaveAFileEveryReaderReads) {
    struct text_case {
        const char *title, *phase, *label;
        const char *title_line, *block, *label_written;
    };
    static const text_case cases[] = {
        {"COMM Fe\xe2\x82\x82O\xe2\x82\x83 at 10 K", "Fe\xe2\x82\x82O\xe2\x82\x83 hematite", "O\xe2\x82\x81",
         "; ' Fe~2~O~3~ at 10 K'", "Fe_O_", "O~1~"},
        {"COMM caf\xe9 \xe9t\xe9", "caf\xe9", "O\xb9", "; ' caf? ?t?'", "caf_", "O?"},
        {"COMM tab\there", "Al2O3\tlow", "O1", "; ' tab\there'", "Al2O3", "O1"},
        {"COMM", "\xce\xb1-Al2O3", "O1", "; ''", "_-Al2O3", "O1"},
    };
    std::vector<std::string> files;
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.block);
        qp::nphase = 1;
        corundum(1, c.phase);
        qp::title = c.title;
        qp::atext(2) = c.label;
        const std::string n = std::to_string(files.size() / 2 + 1);
        files.push_back("texts_" + n + ".cif");
        files.push_back("texts_" + n + "_parent.cif");
        cif::write_cif_template(files[files.size() - 2], 1, 1);
        cif::write_simple_cif(files.back(), 1, 1);
        const std::vector<std::string> l = lines(files[files.size() - 2]);
        EXPECT_EQ(count(l, c.title_line), 1);
        for (const std::string& name : {files[files.size() - 2], files.back()}) {
            SCOPED_TRACE(name);
            const std::vector<std::string> f = lines(name);
            EXPECT_EQ(count(f, "data_" + std::string(c.block) + " "), 1);
            int rows = 0;
            for (const std::string& r : f) {
                rows += r.rfind(" " + std::string(c.label_written) + " ", 0) == 0;
                EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](char ch) {
                    return ch == '\t' || (static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 127);
                })) << r;
            }
            EXPECT_EQ(rows, 1);
        }
    }
    const cif_readers::outcome r = cif_readers::check(dir, files);
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    for (const text_case& c : cases) {
        const std::vector<std::vector<std::string>> sites = cif_sub_sites(r, c.block);
        ASSERT_EQ(sites.size(), 4u) << c.block << "\n" << r.text();
        EXPECT_EQ(sites[1][2], c.label_written);
    }
}

// The final calculation's names: the submission files of the run, pattern
// by pattern; the profile files are not this writer's.
TEST_F(CifSubmission, EndOfRunNamesChooseTheSubmissionFiles) {
    qp::nphase = 1;
    const std::vector<std::string> one = {"run.cif", "sample_prof.cif"};
    EXPECT_TRUE(cif::write_end_of_run_template(one, 0));
    EXPECT_FALSE(cif::write_end_of_run_template(one, 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "sample_prof.cif"));
    qp::n_patt = 2;
    const std::vector<std::string> two = {"a_prof.cif", "run_1.cif", "b_prof.cif", "run_2.cif"};
    EXPECT_FALSE(cif::write_end_of_run_template(two, 0));
    EXPECT_TRUE(cif::write_end_of_run_template(two, 1));
    EXPECT_FALSE(cif::write_end_of_run_template(two, 2));
    EXPECT_FALSE(cif::write_end_of_run_template(two, 4));
    EXPECT_TRUE(std::filesystem::exists(dir / "run_1.cif"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a_prof.cif"));
    // The multi-pattern title leaves out its first four characters.
    qp::title = "Corundum test";
    EXPECT_TRUE(cif::write_end_of_run_template(two, 3));
    EXPECT_EQ(count(lines("run_2.cif"), "; 'ndum test'"), 1);
}

// A file already connected to a unit is closed there and written anew; a
// run without a date text writes "?" as the date; a name longer than a
// block code may be is cut.
TEST_F(CifSubmission, OpenFileDateAndLongName) {
    ASSERT_EQ(ktr::open_unit(90, path("open.cif"), "replace"), 0);
    ktr::write_line(90, "not a CIF");
    quelmark_util::dat_tim = "";
    qp::phsnm(1) = std::string(100, 'x') + " long";
    cif::write_simple_cif("open.cif", 1, 1);
    EXPECT_FALSE(ktr::unit_opened(90));
    const std::vector<std::string> l = lines("open.cif");
    EXPECT_EQ(l.front(), std::string(78, '#'));
    EXPECT_EQ(count(l, "not a CIF"), 0);
    EXPECT_EQ(count(l, "_audit_creation_date ?"), 1);
    EXPECT_EQ(count(l, "data_" + std::string(64, 'x') + " "), 1);
    const cif_readers::outcome r = cif_readers::check(dir, {"open.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// A file that cannot be opened stops the run with a line naming it.
TEST_F(CifSubmission, AFileThatCannotBeOpenedStopsTheRunNamingIt) {
    EXPECT_EXIT(
        {
            catch_messages();
            cif::write_cif_template("no_such_folder/x.cif", 1, 1);
        },
        testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].rfind(" => The CIF file no_such_folder/x.cif cannot be written: ", 0), 0u) << m[0];
    EXPECT_EXIT(cif::write_simple_cif("no_such_folder/x_parent.cif", 1, 1), testing::ExitedWithCode(1), "");
}

} // namespace
