// dravik: the irreducible-representation and basis-function program.
//
//   dravik          asks for the code of the input file
//   dravik xx       reads xx.krl (or xx.smb), writes xx.dvk and xx.qm
//   dravik xx.ext   reads xx.ext, writes xx.dvk and xx.qm
//
// Only the first argument is used. The run itself is mod_dravik::dravik.
#include "dravik/Dravik.h"
#include "platform/KRSL_Platform.h"

int main(int argc, char** argv) {
    krsl_platform::program_start(argc, argv);
    const int status = mod_dravik::dravik(krsl_platform::argument(1));
    krsl_platform::exit_program(status);
}
