// quelmark_inout: the names of the output files of a run, by kind, in one
// table.  Every writer takes the name of its file from output_name; the
// guard that refuses an input which is an output of the run, and the check
// that a run writes no file the table does not hold, take every name a run
// may write from the same table (run_output_names).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quelmark_inout {

// The kinds of output files.  The name of each is given by the table in
// QM_InOut_Outputs.cpp.
enum class output_kind {
    // The files of the unit table (openfile).
    listing, summary, symmetry, run_parameters, fourier, flipping_fourier, pattern_reflections, save,
    phase_reflections, phase_reflections_hkl, profile, phase_profile, background, background_of_data, simulated,
    schakal, new_control, shelx, shelx_pattern, atoms, substitution, cluster_intensities,
    cluster_intensities_pattern, microstructure, spf, special_profile_file, edma, log, sequence,
    // The results at the end of a run.
    structure_cif, data_cif, data_pattern_cif, code_pattern_cif, parent_cif, profile_cif, magnetic_cif,
    phase_cif, phase_magnetic_cif, superspace_cif, superspace_p1_cif, vesta, phase_vesta, viewer, mode_viewer, irrep_viewer,
    mode_vesta, phase_krl, distances, distances_cif, restraints, domain_viewer, density_fourier,
    phase_density_fourier, density_info, phase_density_info, density_grid, phase_density_grid, surface_size, surface_strain,
    surface_size_grid, surface_strain_grid, surface_size_vesta_grid, surface_strain_vesta_grid, orientation, magnetic_factors, magnetic_domains, tof_lookup_table,
    tof_shape_parameters, grace_plot, plot_points, plot_reflections, calculated_pattern, anomalous_plot,
    anomalous_profile, bad_reflections, integrated_intensities, laue_correction, wavelength_histogram,
    cluster_list, cluster_powder_list, merge_report, merged_magnetic_report,
    merged_magnetic_intensities, dys_file, variance_check, variance_check_2,
    // The files of the global searches.
    anneal_log, anneal_configurations, anneal_animation, anneal_snapshot, best_configuration,
    // The files sequential mode keeps of each run: the numbered copies of
    // the control file, the summary and the listing (the index the number
    // of the run's data file), and the result files saved under the base
    // name of the data file of the pattern; those of a pattern whose data
    // file has the base name of another pattern's carry its number too
    // (the index), so that neither replaces the other.
    sequence_control, sequence_summary, sequence_listing, sequence_profile, sequence_reflections,
    sequence_shared_profile, sequence_shared_reflections,
    sequence_microstructure, sequence_strain, sequence_size, sequence_distances,
    // The echo of the control file as read (a title with "print_pcr").
    control_echo,
    // The control file itself, rewritten with the results (through a
    // temporary file beside it): an input of the run.
    control_file,
    count
};

// The name of the output of that kind for pattern, phase and index (the
// number of a configuration, domain, mode ...; which of them a kind uses is
// in the table), in the naming of the present run (the code filenam, the
// multi-pattern tail).  text is the free part of the kinds that have one
// (the label of an irreducible representation, the extension of a dys file).
std::string output_name(output_kind kind, int pattern = 0, int phase = 0, int index = 0, std::string_view text = {});

// Whether the data file of pattern p (1 .. n_patt) has the base name of
// the data file of another pattern of the run: its result files saved
// under that name are then the kinds sequence_shared_profile and
// sequence_shared_reflections.
bool data_base_shared(int p);

// The names of every file a run may write: run_output_names and those whose
// writers never replace an input of the run (the control file, rewritten
// with the results; the calculated pattern, not written over a data file).
std::vector<std::string> run_written_names();

// The names of run_output_names (with all, of run_written_names) in their
// order, by groups: the names of one row of the table for one pattern.  A
// group is told first to the walk by its shape, and the walk sees its
// names only when it wants them; a name may come more than once.  Within
// a group only the numbers, the pattern tails and the phase and pattern
// parts vary (digits, "_", "-", "_ph", "_pat": never a "/", a "*", a blank
// or a letter outside ASCII); every name of the group is the head, these
// pieces with the fixed middle text between them, and the tail.
struct output_group {
    std::string_view head, middle, tail; // (all of the name in the head where nothing varies)
    bool varies = false;
};
class output_name_walk {
public:
    // Whether the walk wants the names of the group.
    virtual bool group(const output_group& g) = 0;
    // One name of a group the walk wants; false ends the walk.
    virtual bool name(std::string_view name) = 0;

protected:
    ~output_name_walk() = default;
};
void walk_output_names(output_name_walk& walk, bool all = false);

// Whether a file name is one of the names of run_output_names (a name with
// "*" stands for every name with any text in its place).
bool is_output_name(std::string_view name, const std::vector<std::string>& names);
// Whether a file name is the output name given (or one of those it stands
// for, when it has a "*").
bool is_output_name(std::string_view name, std::string_view output);

// A result file that cannot be created or written: the message lines (the
// first names the file) through the message routine, in the listing, and on
// the screen when the messages go to a log file (mess_cons_and_screen); the
// run goes on with its other results and ends with exit status 1
// (output_failed).
void output_not_written(std::initializer_list<std::string_view> lines);
inline void output_not_written(std::string_view message) { output_not_written({message}); }
// Why an output named `name` could not be opened where a folder holds its
// name: " (a folder of that name is in the way)", else empty; the end of the
// message of a writer that gives no reason of its own.
std::string folder_in_the_way(std::string_view name);

// The name of the special profile file of a pattern as it is opened: the
// given name (fileprof), trimmed, with ".spr" appended when the file name,
// its folders apart, has no extension.
std::string special_profile_name(std::string_view given);

} // namespace quelmark_inout
