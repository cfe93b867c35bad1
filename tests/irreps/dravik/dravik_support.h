// Helpers of the tests of the program dravik: a run of the program's steps
// in a child process of its own (the program keeps its state in module
// variables for one run and ends failed runs with an exit status), in the
// test's folder, with the console caught in a file; stand-ins for the stages
// that later builds provide; the lines of the files the run leaves.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "dravik/Dravik.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_3D.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace dravik_test {

using krsl_test::lines_of;

// Operators of the analysis stood in for: karep_proc's operators from their
// Jones-faithful symbols (with their symbols, names and determinants), and
// the lattice letter.
inline void set_operators(const std::vector<std::string>& symbols, const char* lattice = "P") {
    namespace kp = karep_proc;
    namespace sv = symmetry_var;
    kp::ngk = static_cast<int>(symbols.size());
    for (int g = 1; g <= kp::ngk; ++g) {
        const std::string& s = symbols[static_cast<std::size_t>(g - 1)];
        krsl_math_3d::mat3_i r;
        krsl_math_3d::vec3_sp t;
        krsl_crystallographic_symmetry::read_xsym(s, 1, r, &t);
        for (int i = 1; i <= 3; ++i) {
            kp::t(i, g) = t(i);
            for (int j = 1; j <= 3; ++j) kp::ir(i, j, g) = r(i, j);
        }
        sv::symm_symb(g) = s;
        kp::names(g) = "SYMM_K(" + std::to_string(g) + ")";
        sv::idet(g) = krsl_math_3d::determ_a_i(r);
    }
    mod_dravik::lat_type = lattice;
}

inline krsl_math_3d::vec3_sp v3(float a, float b, float c) {
    krsl_math_3d::vec3_sp v;
    v(1) = a;
    v(2) = b;
    v(3) = c;
    return v;
}

// The stages of the sites stood in for: each atom stage makes a site of
// atoms named after the code and notes the call on the console; the
// per-site stages note their calls.
inline void fake_site_stages() {
    namespace sv = symmetry_var;
    auto& st = mod_dravik::stages;
    st.genatoms = [](int keep, std::string_view code, const krsl_math_3d::vec3_sp& x, int isite) {
        sv::mult(isite) = 2;
        for (int j = 1; j <= 2; ++j) {
            sv::atom(j, isite) = std::string(code) + "_" + std::to_string(j);
            for (int i = 1; i <= 3; ++i) sv::x(i, j, isite) = j == 1 ? x(i) : -x(i);
            sv::symstr(j, isite) = j == 1 ? "(x,y,z)" : "(-x,-y,-z)";
        }
        krsl_text_records::write_line(6, krsl_text_records::format("(a,i0,a,a,a,i0,3(a,f7.4))", "genatoms site ", isite,
                                                                   " code ", std::string(code), " keep ", keep, " ",
                                                                   x(1), " ", x(2), " ", x(3)));
    };
    st.determ_symmops = [](int isite) {
        for (int j = 1; j <= sv::mult(isite); ++j) sv::symstr(j, isite) = "(given)";
        krsl_text_records::write_line(6, "determ_symmops site " + std::to_string(isite) + " atoms " +
                                             std::to_string(sv::mult(isite)));
    };
    st.trans = [](int isite) { krsl_text_records::write_line(6, "trans site " + std::to_string(isite)); };
    st.decomp = [] { krsl_text_records::write_line(6, "decomp"); };
    st.projection_operators = [](int isite) {
        krsl_text_records::write_line(6, "projection_operators site " + std::to_string(isite));
    };
}

// What a run left: its exit status, its console, its listing and block file.
struct outcome {
    int status = -1;
    std::vector<std::string> console;
    std::vector<std::string> listing;
    std::vector<std::string> block;
    // The listing line that holds text, or "" (for messages).
    bool listing_has(std::string_view text) const {
        for (const auto& l : listing)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    bool console_has(std::string_view text) const {
        for (const auto& l : console)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Each test works in a folder of its own; run() runs a part of the program
// in a child process there (the child ends with the status of the part, or
// with the exit of a stop) and reads what it left.
class dravik_folder_test : public krsl_test::folder_test {
protected:
    // Runs body in the folder; body returns the exit status of a normal end.
    // setup runs first in the child (stand-ins for stages).
    outcome run(const std::function<int()>& body, const std::string& code = "job",
                const std::function<void()>& setup = fake_site_stages) const {
        krsl_text_records::flush_unit(6);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(101);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (setup) setup();
            krsl_platform::exit_program(body());
        }
        outcome o;
        int st = 0;
        ::waitpid(pid, &st, 0);
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        o.console = lines_of(krsl_test::slurp(dir / "console.out"));
        if (std::filesystem::exists(dir / (code + ".dvk"))) o.listing = lines_of(krsl_test::slurp(dir / (code + ".dvk")));
        if (std::filesystem::exists(dir / (code + ".qm"))) o.block = lines_of(krsl_test::slurp(dir / (code + ".qm")));
        return o;
    }
    // The whole program on the input file job.krl with the given text.
    outcome run_program(const std::string& input, const std::function<void()>& setup = fake_site_stages) const {
        write("job.krl", input);
        return run([] { return mod_dravik::dravik("job"); }, "job", setup);
    }
};

} // namespace dravik_test
