// krsl_magnetic_groups: what the two readers of the database share (module
// internal).  A reader fills a database_builder group by group, checks every
// count and number through the check_ functions as it reads them, and when
// the whole file has been read puts the database in place with install.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"

namespace krsl_magnetic_groups::detail {

// "BNS" or "OG".
std::string_view setting_name(msg_setting s);
// text + " for MSG = " + g in 4 columns: the tail of every message about a group.
std::string for_group(std::string_view text, int g);

// A count read for a group: "" when it lies in 0..limit, else the message
// (without the group): "BNS operator count = 97 outside 0..96".
std::string check_count(std::string_view what, int count, int limit);
std::string check_bnsog_origin(const msg_group_type& gr);

// A database as it is read: groups in order, entries appended to the pools.
class database_builder {
public:
    database_builder();
    magnetic_database_type db;  // point operators and groups are filled in place
    // Opens setting s of group gr at the current ends of the pools.
    void open_setting(msg_group_type& gr, msg_setting s);
    // Each entry is checked before it is appended to the last setting
    // opened: "" when it is taken, else what is wrong with it (without the
    // group): a point operator outside its table, a denominator below 1, a
    // time inversion other than 1 and -1, a position count outside 0..96.
    // Operator j of group g, lattice vector j, site w, position k of site w.
    std::string add_operator(msg_group_type& gr, msg_setting s, int j, int g, const msg_operator_type& op);
    std::string add_lattice_vector(msg_group_type& gr, msg_setting s, int j, const msg_lattice_vector_type& v);
    std::string add_site(msg_group_type& gr, msg_setting s, int w, msg_wyckoff_site_type site);
    std::string add_position(msg_setting s, int k, int w, const msg_wyckoff_position_type& p);
    // The table numbers of the point operators: "" or the message naming the
    // point operator whose rotation is in neither table of the symmetry module.
    std::string map_point_operators();
    // Moves the pools into the database (sized by what was read) and puts
    // it in place: database_loaded true.
    void install();

private:
    std::vector<msg_operator_type> operators_;
    std::vector<msg_lattice_vector_type> lattice_vectors_;
    std::vector<msg_wyckoff_site_type> sites_;
    std::vector<msg_wyckoff_position_type> positions_;
};

} // namespace krsl_magnetic_groups::detail
