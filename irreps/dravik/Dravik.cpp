// dravik: the irreducible-representation and basis-function program.
//
//   dravik          asks for the code of the input file
//   dravik xx       reads xx.krl (or xx.smb), writes xx.dvk and xx.qm
//   dravik xx.ext   reads xx.ext, writes xx.dvk and xx.qm
//   dravik --help   the usage (also -h)
//
//   dravik --pir-explore              the explorer of the database of
//                                     physically irreducible representations
//   dravik --pir-write [prefix]       the database written to prefixPIR_data2.txt
//   dravik --pir-test [first [last]]  the multiplication-table test of its records
//
// Only the first argument is used by a run; the others are said not to be
// used. The run itself is mod_dravik::dravik.
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "pir/pir_mod.h"
#include "platform/KRSL_Platform.h"

int main(int argc, char** argv) {
    krsl_platform::program_start(argc, argv);
    const std::string first = krsl_platform::argument(1);
    if (first.starts_with("--pir-")) {
        std::vector<std::string> args;
        for (int i = 2; i <= krsl_platform::argument_count(); ++i) args.push_back(krsl_platform::argument(i));
        krsl_platform::exit_program(pir_data_module::run_tool(first, args));
    }
    std::string unused;
    for (int i = 2; i <= krsl_platform::argument_count(); ++i) unused += " " + krsl_platform::argument(i);
    const int status = mod_dravik::dravik(first, unused);
    krsl_platform::exit_program(status);
}
