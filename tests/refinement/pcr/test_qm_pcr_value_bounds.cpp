// Reals of the control file beyond any physical value of their field: a
// typing error (0.31000 given as 1e30) was taken as given, and the run
// ended with exit status 0 and fields of asterisks in the listing, the
// summary and the run-parameter file.  Each field is refused at its line,
// naming the value and the bound; the same fields at their bounds, and well
// within them, still read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

class PcrValueBounds : public phase_test {};

// One field of the file: where its value goes (v), the bound's edge, a value
// beyond it with the message's text of it, and the message's words.
struct bounded_field {
    const char* name;
    std::function<void(single_phase&, single_file&, single_section&, const std::string& v)> set;
    const char* edge;   // the largest magnitude that reads (given with both signs)
    const char* typo;   // a value beyond it ...
    const char* shown;  // ... as the message writes it
    const char* says;   // "the <record> gives <item> = " before the value
    const char* limit;  // the bound, after it
};

// An atom of P 1 with X Y Z Biso Occ.
std::string atom(const std::string& x, const std::string& y, const std::string& z, const std::string& b,
                 const std::string& occ) {
    return "O      O   " + x + " " + y + " " + z + " " + b + " " + occ + "  0 0 0 0\n  0 0 0 0 0\n";
}

const bounded_field fields[] = {
    {"X of an atom", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.atoms = atom(v, "0", "0", "0.5", "1"); },
     "1000", "1e30", "0.100000E+31", "the atom line of atom 1 of phase 1 gives X = ",
     "; a fractional coordinate is at most 1000 in magnitude"},
    {"Y of an atom", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.atoms = atom("0", v, "0", "0.5", "1"); },
     "1000", "-1000.5", "-1000.50", "the atom line of atom 1 of phase 1 gives Y = ",
     "; a fractional coordinate is at most 1000 in magnitude"},
    {"Z of an atom", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.atoms = atom("0", "0", v, "0.5", "1"); },
     "1000", "31000", "31000.0", "the atom line of atom 1 of phase 1 gives Z = ",
     "; a fractional coordinate is at most 1000 in magnitude"},
    {"Z of an atom of a layer phase stacked along c (angstroms)",
     [](single_phase& ph, single_file&, single_section&, const std::string& v) {
         ph.commands = "COMMANDS\nLAYER_C 1\nEND\n";
         ph.atoms = atom("0", "0", v, "0.5", "1");
     },
     "10000", "-1e30", "-0.100000E+31", "the atom line of atom 1 of phase 1 gives Z = ",
     "; the coordinate along the stacking of a layer phase is at most 10000 angstroms in magnitude"},
    {"Biso of an atom", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.atoms = atom("0", "0", "0", v, "1"); },
     "1000", "1e30", "0.100000E+31", "the atom line of atom 1 of phase 1 gives Biso = ",
     "; Biso is at most 1000 A^2 in magnitude"},
    {"Occ of an atom", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.atoms = atom("0", "0", "0", "0.5", v); },
     "1000", "-2e4", "-20000.0", "the atom line of atom 1 of phase 1 gives Occ = ",
     "; an occupancy is at most 1000 in magnitude"},
    {"ATZ", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.control["ATZ"] = v; }, "1e9", "1e30",
     "0.100000E+31", "the control line of phase 1 gives ATZ = ", "; ATZ is at most 1e9 in magnitude"},
    {"U", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.widths = v + " -0.01 0.01 0 0 0 0 0"; },
     "1000", "1e30", "0.100000E+31", "the width line of phase 1 in pattern 1 gives U = ",
     "; a width parameter is at most 1000 deg^2 in magnitude"},
    {"V", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.widths = "0.01 " + v + " 0.01 0 0 0 0 0"; },
     "1000", "-5000", "-5000.00", "the width line of phase 1 in pattern 1 gives V = ",
     "; a width parameter is at most 1000 deg^2 in magnitude"},
    {"W", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.widths = "0.01 -0.01 " + v + " 0 0 0 0 0"; },
     "1000", "1001", "1001.00", "the width line of phase 1 in pattern 1 gives W = ",
     "; a width parameter is at most 1000 deg^2 in magnitude"},
    {"Sigma-1 of time of flight",
     [](single_phase& ph, single_file& f, single_section& s, const std::string& v) {
         f = tof_file();
         s.shift = " 0 0  6000 0  0 0  0 0  150"; // the shift line of time of flight
         ph = tof_phase();
         ph.widths = "0 " + v + " 3 0 0 0 0 0";
     },
     "1e6", "2e6", "0.200000E+7", "the width line of phase 1 in pattern 1 gives Sigma-1 = ",
     "; a width parameter of time of flight is at most 1e6 us^2 in magnitude"},
    {"U of the second wavelength",
     [](single_phase& ph, single_file& f, single_section&, const std::string& v) {
         f.instrument = " 1.5406 1.5444 -0.5 40 8 0.8 0 0 0 0"; // Ratio < 0: the lambda/2 width line
         ph.tail = v + " 0 0.01\n0 0 0\n";
     },
     "1000", "1e30", "0.100000E+31", "the lambda/2 width line of phase 1 in pattern 1 gives U = ",
     "; a width parameter is at most 1000 deg^2 in magnitude"},
    {"Asy1", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.asymmetry = "0 0 " + v + " 0 0 0"; },
     "1000", "1e30", "0.100000E+31", "the asymmetry line of phase 1 in pattern 1 gives Asy1 = ",
     "; an asymmetry parameter is at most 1000 in magnitude"},
    {"Asy4", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.asymmetry = "0 0 0 0 0 " + v; },
     "1000", "-3000", "-3000.00", "the asymmetry line of phase 1 in pattern 1 gives Asy4 = ",
     "; an asymmetry parameter is at most 1000 in magnitude"},
    {"a cell length", [](single_phase& ph, single_file&, single_section&, const std::string& v) { ph.cell = "5 " + v + " 5 90 90 90"; },
     "10000", "1e30", "0.100000E+31", "the cell line of phase 1 in pattern 1 gives b = ",
     "; a cell length is at most 10000 angstroms"},
    {"Lambda1", [](single_phase&, single_file& f, single_section&, const std::string& v) { f.instrument = " " + v + " 1.5444 0.5 40 8 0.8 0 0 0 0"; },
     "1000", "1540.56", "1540.56", "the instrument line of pattern 1 gives Lambda1 = ",
     "; a wavelength is at most 1000 angstroms"},
    {"Lambda2", [](single_phase&, single_file& f, single_section&, const std::string& v) { f.instrument = " 1.5406 " + v + " 0.5 40 8 0.8 0 0 0 0"; },
     "1000", "1e30", "0.100000E+31", "the instrument line of pattern 1 gives Lambda2 = ",
     "; a wavelength is at most 1000 angstroms"},
};

TEST_F(PcrValueBounds, AValueBeyondTheBoundOfItsFieldIsRefusedAtItsLine) {
    for (const bounded_field& b : fields) {
        SCOPED_TRACE(b.name);
        single_phase ph;
        ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
        single_file f;
        single_section s;
        b.set(ph, f, s, b.typo);
        ph.control["Nat"] = "1";
        if (ph.atoms.empty()) ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
        s.phases = {ph.text()};
        EXPECT_FALSE(read_single(f, s));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), at(b.typo) + b.says + b.shown + b.limit);
    }
}

TEST_F(PcrValueBounds, AValueAtTheBoundOfItsFieldReads) {
    for (const bounded_field& b : fields) {
        for (const std::string sign : {"", "-"}) {
            // (a cell length and Lambda1 are above 0: their other checks refuse the negative)
            const std::string name = b.name;
            if (!sign.empty() && (name == "a cell length" || name == "Lambda1")) continue;
            const std::string v = sign + b.edge;
            SCOPED_TRACE(name + " " + v);
            single_phase ph;
            ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
            single_file f;
            single_section s;
            b.set(ph, f, s, v);
            ph.control["Nat"] = "1";
            if (ph.atoms.empty()) ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
            s.phases = {ph.text()};
            EXPECT_TRUE(read_single(f, s)) << position();
        }
    }
}

// A cell length above 0 and below 1 angstrom (typed in nanometres, or with
// the decimal point misplaced) is no lattice translation: it was taken, and
// the run ended far from the line, on a singular matrix after a listing
// with the density written as asterisks, or on a range without reflections.
// It is refused at the cell line; 1 angstrom still reads.
TEST_F(PcrValueBounds, ACellLengthBelowOneAngstromIsRefusedAtItsLine) {
    struct short_length {
        const char* typed;
        const char* shown; // as the message writes it
    };
    const short_length refused[] = {{"0.001", "0.100000E-2"}, {"0.5431", "0.543100"}, {"0.99999", "0.999990"}};
    for (const short_length& c : refused) {
        SCOPED_TRACE(c.typed);
        single_phase ph;
        ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
        ph.control["Nat"] = "1";
        ph.cell = "5 " + std::string(c.typed) + " 5 90 90 90";
        single_file f;
        single_section s;
        s.phases = {ph.text()};
        EXPECT_FALSE(read_single(f, s));
        EXPECT_EQ(su::ierr_fmt, 100);
        EXPECT_EQ(position(), at(ph.cell) + "the cell line of phase 1 in pattern 1 gives b = " + c.shown +
                                  "; a cell length is at least 1 angstrom (the cell is given in angstroms, not "
                                  "nanometres)");
    }
    for (const char* typed : {"1", "1.0", "2.2858"}) {
        SCOPED_TRACE(typed);
        single_phase ph;
        ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
        ph.control["Nat"] = "1";
        ph.cell = "5 " + std::string(typed) + " 5 90 90 90";
        single_file f;
        single_section s;
        s.phases = {ph.text()};
        EXPECT_TRUE(read_single(f, s)) << position();
    }
}

// Cthm, cos^2 2theta of the monochromator, lies between 0 and 1.  A
// negative one was taken: the X-ray polarisation factor 1 + Cthm cos^2
// 2theta vanished or turned negative at some angle, and in the geometries 2
// and 4, which take its square root, the run ended on a point "not a finite
// number" or a singular matrix that did not name it.  Refused at the
// instrument line where the polarisation uses it; a neutron pattern, and
// the geometries that take Rpolarz, still read any value there.
TEST_F(PcrValueBounds, AMonochromatorTermOutsideZeroToOneIsRefusedWhereThePolarisationUsesIt) {
    struct monochromator_case {
        const char* job;
        const char* ilo;
        const char* cthm;
        const char* shown; // empty: the file reads
    };
    const monochromator_case cases[] = {
        {"0", "0", "-0.5", "-0.500000"}, {"0", "2", "-1", "-1.00000"},  {"0", "4", "-0.2", "-0.200000"},
        {"2", "0", "1.5", "1.50000"},     {"0", "0", "0", ""},          {"0", "0", "1", ""},
        {"0", "2", "0.7998", ""},         {"1", "0", "-0.5", ""},       {"0", "3", "-0.5", ""},
        {"2", "-1", "-0.5", ""},
    };
    for (const monochromator_case& c : cases) {
        SCOPED_TRACE(std::string("Job ") + c.job + " Ilo " + c.ilo + " Cthm " + c.cthm);
        single_phase ph;
        ph.atoms = atom("0.1", "0.2", "0.3", "0.5", "1");
        ph.control["Nat"] = "1";
        single_file f;
        f.job["Job"] = c.job;
        f.job["Ilo"] = c.ilo;
        f.instrument = " 1.5406 1.5444 0.5 40 8 " + std::string(c.cthm) + " 0 0 0 0";
        single_section s;
        s.phases = {ph.text()};
        if (*c.shown) {
            EXPECT_FALSE(read_single(f, s));
            EXPECT_EQ(su::ierr_fmt, 100);
            EXPECT_EQ(position(), at(f.instrument) + "the instrument line of pattern 1 gives Cthm = " + c.shown +
                                      "; Cthm is cos^2 2theta of the monochromator, 0 to 1 (1 without a monochromator)");
        } else {
            EXPECT_TRUE(read_single(f, s)) << position();
        }
    }
}

// The 2theta of a time-of-flight bank (degrees, or 2 sin(theta) up to 2)
// of 0 or below was taken: at 0 the Lorentz factor sin(theta) made every
// intensity 0, a simulation of the background alone with exit status 0 or
// a refinement ending on a singular matrix, and below 0 the intensities
// turned negative.  Refused at the shift line; small, large and 2 sin(theta)
// values still read.
TEST_F(PcrValueBounds, ABankAtNoScatteringAngleIsRefusedAtTheShiftLine) {
    struct bank_case {
        const char* typed;
        const char* shown; // empty: the file reads
    };
    const bank_case cases[] = {{"0", "0.00000"}, {"-150", "-150.000"}, {"-0.5", "-0.500000"},
                               {"150", ""},      {"1.5", ""},          {"2", ""},
                               {"0.001", ""}};
    for (const bank_case& c : cases) {
        SCOPED_TRACE(c.typed);
        single_file f = tof_file();
        single_section s;
        s.shift = " 0 0  6000 0  0 0  0 0  " + std::string(c.typed);
        s.phases = {tof_phase().text()};
        if (*c.shown) {
            EXPECT_FALSE(read_single(f, s));
            EXPECT_EQ(su::ierr_fmt, 100);
            EXPECT_EQ(position(), at(s.shift) + "the shift line of pattern 1 gives 2ThetaBank = " + c.shown +
                                      "; the bank is at a scattering angle above 0 (2theta in degrees, or 2 "
                                      "sin(theta) up to 2)");
        } else {
            EXPECT_TRUE(read_single(f, s)) << position();
        }
    }
    // An energy-dispersive pattern takes the angle only for E d = hc / (2 sin
    // theta) when Dtt1 is 0: with its own Dtt1 (65 keV A) a bank angle of 0,
    // which enters no intensity, reads as before, and is kept.
    struct energy_case {
        const char* dtt1;
        const char* typed;
        bool refused;
    };
    for (const energy_case& c : {energy_case{"65.0", "0", false}, energy_case{"65.0", "-10", false},
                                 energy_case{"0", "0", true}, energy_case{"0", "10.0", false}}) {
        SCOPED_TRACE(std::string("energy, Dtt1 ") + c.dtt1 + ", 2ThetaBank " + c.typed);
        single_file f;
        f.job = {{"Job", "0"}, {"Npr", "5"}, {"Nph", "1"}, {"Uni", "2"}};
        f.instrument = " 30 8 1";
        single_section s;
        s.shift = "  0 0  " + std::string(c.dtt1) + " 0  0 0  " + c.typed + " 0  0";
        s.phases = {single_phase().text()};
        if (c.refused) {
            EXPECT_FALSE(read_single(f, s));
            EXPECT_EQ(position(), at(s.shift) + "the shift line of pattern 1 gives 2ThetaBank = 0.00000"
                                                "; the bank is at a scattering angle above 0 (2theta in degrees, "
                                                "or 2 sin(theta) up to 2)");
        } else {
            ASSERT_TRUE(read_single(f, s)) << position();
            EXPECT_FLOAT_EQ(qp::dtt1(1), c.dtt1[0] == '0' ? 12.398419f / qp::glb(9, 1) : 65.0f);
        }
    }
}

} // namespace
