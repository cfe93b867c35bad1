// krsl_symmetry_tables, constant label tables: names of the crystal systems,
// point groups and Laue classes, the lattice centrings with their translation
// vectors, the 36 proper rotations of m-3m and 6/mmm, and the notations of the
// 48 point operations of m-3m and the 24 of 6/mmm.  Included by
// KRSL_Symmetry_Tables.h; the tables are constexpr, built by the compiler
// (no start-up code in any file that includes them).
#pragma once

#include <cstdint>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"

namespace krsl_symmetry_tables {

using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::named_fixed_array2;

// ---- crystal systems, point groups, Laue classes -------------------------------------

// Crystal-system names, in the order of the crystal-system index.
inline constexpr named_fixed_array1<fstring<12>, 1, 7, "sys_cry"> sys_cry = {
    "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal", "Hexagonal", "Cubic",
};

// Crystallographic point groups; rows 1-39 (some in several orientations),
// rows 40-42 alternative symbols of rows 36, 39 and 23.
inline constexpr named_fixed_array1<fstring<5>, 1, 42, "point_group"> point_group = {
    "1", "-1", "2", "m", "2/m", "222", "mm2", "m2m",
    "2mm", "mmm", "4", "-4", "4/m", "422", "4mm", "-42m",
    "-4m2", "4/mmm", "3", "-3", "32", "3m", "-3m", "312",
    "31m", "-31m", "6", "-6", "6/m", "622", "6mm", "-62m",
    "-6m2", "6/mmm", "23", "m-3", "432", "-43m", "m-3m", "m3",
    "m3m", "-3m1",
};

// Laue classes; rows 6 and 7 on rhombohedral axes, rows 15 and 16
// alternative symbols of rows 13 and 14.
inline constexpr named_fixed_array1<fstring<5>, 1, 16, "laue_class"> laue_class = {
    "-1", "2/m", "mmm", "4/m", "4/mmm", "-3 R", "-3m R", "-3",
    "-3m1", "-31m", "6/m", "6/mmm", "m-3", "m-3m", "m3", "m3m",
};

// ---- lattice centrings -------------------------------------------------------------

// One line per centring type, in the order P, A, B, C, I, R, F, Z.
inline constexpr named_fixed_array1<fstring<51>, 1, 8, "latt"> latt = {
    "  P: { 000 }",
    "  A: { 000;  0  1/2 1/2 }+",
    "  B: { 000; 1/2  0  1/2 }+",
    "  C: { 000; 1/2 1/2  0  }+",
    "  I: { 000; 1/2 1/2 1/2 }+",
    "  R: { 000; 2/3 1/3 1/3; 1/3 2/3 2/3   }+",
    "  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+",
    "  Z: { 000;  Unconventional Z-centering vectors  }+",
};

// Centring translations, one vector per column (column 1 the origin).
inline constexpr named_fixed_array2<float, 3, 2, "ltr_a"> ltr_a = {{0.0f, 0.0f}, {0.0f, 0.5f}, {0.0f, 0.5f}};
inline constexpr named_fixed_array2<float, 3, 2, "ltr_b"> ltr_b = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.5f}};
inline constexpr named_fixed_array2<float, 3, 2, "ltr_c"> ltr_c = {{0.0f, 0.5f}, {0.0f, 0.5f}, {0.0f, 0.0f}};
inline constexpr named_fixed_array2<float, 3, 2, "ltr_i"> ltr_i = {{0.0f, 0.5f}, {0.0f, 0.5f}, {0.0f, 0.5f}};
inline constexpr named_fixed_array2<float, 3, 3, "ltr_r"> ltr_r = {
    {0.0f, 2.0f / 3.0f, 1.0f / 3.0f}, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}};
inline constexpr named_fixed_array2<float, 3, 4, "ltr_f"> ltr_f = {
    {0.0f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.0f}};

// ---- rotation matrices ---------------------------------------------------------------

// mod6(k)(i, j): matrix k (1-24 the proper rotations of m-3m, 25-36 those of
// 6/mmm on hexagonal axes), row i holding the coefficients of x, y, z in the
// i-th new coordinate.  A signed index s stands for sign(s) * mod6(|s|).
inline constexpr named_fixed_array1<named_fixed_array2<std::int32_t, 3, 3, "mod6">, 1, 36, "mod6"> mod6 = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
    {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
    {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}},
    {{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
    {{1, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{1, -1, 0}, {0, -1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {-1, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
    {{-1, 1, 0}, {0, 1, 0}, {0, 0, -1}},
    {{1, 0, 0}, {1, -1, 0}, {0, 0, -1}},
};

// ---- point operations of m-3m ------------------------------------------------------------
// Row i (1-24) is the rotation mod6(i), row 24 + i the same times -1; rows
// 1-48 of magmat and depmat follow the same numbering.

// Jones-faithful form.
inline constexpr named_fixed_array1<fstring<10>, 1, 48, "x_oh"> x_oh = {
    "( x, y, z)", "(-x,-y, z)", "(-x, y,-z)", "( x,-y,-z)", "( z, x, y)", "( z,-x,-y)",
    "(-z,-x, y)", "(-z, x,-y)", "( y, z, x)", "(-y, z,-x)", "( y,-z,-x)", "(-y,-z, x)",
    "( y, x,-z)", "(-y,-x,-z)", "( y,-x, z)", "(-y, x, z)", "( x, z,-y)", "(-x, z, y)",
    "(-x,-z,-y)", "( x,-z, y)", "( z, y,-x)", "( z,-y, x)", "(-z, y, x)", "(-z,-y,-x)",
    "(-x,-y,-z)", "( x, y,-z)", "( x,-y, z)", "(-x, y, z)", "(-z,-x,-y)", "(-z, x, y)",
    "( z, x,-y)", "( z,-x, y)", "(-y,-z,-x)", "( y,-z, x)", "(-y, z, x)", "( y, z,-x)",
    "(-y,-x, z)", "( y, x, z)", "(-y, x,-z)", "( y,-x,-z)", "(-x,-z, y)", "( x,-z,-y)",
    "( x, z, y)", "(-x, z,-y)", "(-z,-y, x)", "(-z, y,-x)", "( z,-y,-x)", "( z, y, x)",
};

// Symmetry-element symbol with its location.
inline constexpr named_fixed_array1<fstring<14>, 1, 48, "intsymoh"> intsymoh = {
    "  1", "  2 ( 0, 0, z)", "  2 ( 0, y, 0)", "  2 ( x, 0, 0)",
    " 3+ ( x, x, x)", " 3+ (-x, x,-x)", " 3+ ( x,-x,-x)", " 3+ (-x,-x, x)",
    " 3- ( x, x, x)", " 3- ( x,-x,-x)", " 3- (-x,-x, x)", " 3- (-x, x,-x)",
    "  2 ( x, x, 0)", "  2 ( x,-x, 0)", " 4- ( 0, 0, z)", " 4+ ( 0, 0, z)",
    " 4- ( x, 0, 0)", "  2 ( 0, y, y)", "  2 ( 0, y,-y)", " 4+ ( x, 0, 0)",
    " 4+ ( 0, y, 0)", "  2 ( x, 0, x)", " 4- ( 0, y, 0)", "  2 (-x, 0, x)",
    " -1", "  m ( x, y, 0)", "  m ( x, 0, z)", "  m ( 0, y, z)",
    "-3+ ( x, x, x)", "-3+ (-x, x,-x)", "-3+ ( x,-x,-x)", "-3+ (-x,-x, x)",
    "-3- ( x, x, x)", "-3- ( x,-x,-x)", "-3- (-x,-x, x)", "-3- (-x, x,-x)",
    "  m ( x,-x, z)", "  m ( x, x, z)", "-4- ( 0, 0, z)", "-4+ ( 0, 0, z)",
    "-4- ( x, 0, 0)", "  m ( x, y,-y)", "  m ( x, y, y)", "-4+ ( x, 0, 0)",
    "-4+ ( 0, y, 0)", "  m (-x, y, x)", "-4- ( 0, y, 0)", "  m ( x, y, x)",
};

// Kovalev labels.
inline constexpr named_fixed_array1<fstring<3>, 1, 48, "kov_oh"> kov_oh = {
    " h1", " h4", " h3", " h2", " h9", "h10", "h12", "h11", " h5", " h7", " h6", " h8",
    "h16", "h13", "h15", "h14", "h20", "h18", "h17", "h19", "h24", "h23", "h22", "h21",
    "h25", "h28", "h27", "h26", "h33", "h34", "h36", "h35", "h29", "h31", "h30", "h32",
    "h40", "h37", "h39", "h38", "h44", "h42", "h41", "h43", "h48", "h47", "h46", "h45",
};

// Miller-Love numbers.
inline constexpr named_fixed_array1<fstring<2>, 1, 48, "ml_oh"> ml_oh = {
    " 1", " 4", " 3", " 2", " 9", "10", "12", "11", " 5", " 7", " 6", " 8",
    "16", "13", "15", "14", "20", "18", "17", "19", "24", "23", "22", "21",
    "25", "28", "27", "26", "33", "34", "36", "35", "29", "31", "30", "32",
    "40", "37", "39", "38", "44", "42", "41", "43", "48", "47", "46", "45",
};

// Bradley-Cracknell labels.
inline constexpr named_fixed_array1<fstring<5>, 1, 48, "bc_oh"> bc_oh = {
    "  E", " C_2z", " C_2y", " C_2x", "C+_31", "C+_34", "C+_33", "C+_32",
    "C-_31", "C-_33", "C-_32", "C-_34", " C_2a", " C_2b", "C-_4z", "C+_4z",
    "C-_4x", " C_2d", " C_2f", "C+_4x", "C+_4y", " C_2c", "C-_4y", " C_2e",
    "  I", " s_z", " s_y", " s_x", "S-_61", "S-_64", "S-_63", "S-_62",
    "S+_61", "S+_63", "S+_62", "S+_64", " s_da", " s_db", "S+_4z", "S-_4z",
    "S+_4x", " s_dd", " s_df", "S-_4x", "S-_4y", " s_dc", "S+_4y", " s_de",
};

// Zak labels.
inline constexpr named_fixed_array1<fstring<11>, 1, 48, "zak_oh"> zak_oh = {
    "     E", "    U(z)", "    U(y)", "    U(x)", "  C(xyz)_3", " C(-xy-z)_3",
    " C(x-y-z)_3", " C(-x-yz)_3", " C(2xyz)_3", "C(2x-y-z)_3", " C(2x-yz)_3", "C(-2xy-z)_3",
    "    U(xy)", "   U(-xy)", "   C(3z)_4", "   C(z)_4", "   C(3x)_4", "    U(yz)",
    "   U(y-z)", "   C(x)_4", "   C(y)_4", "    U(xz)", "   C(3y)_4", "   U(x-z)",
    "      I", "    s(z)", "    s(y)", "    s(x)", " S(5xyz)_6", "S(-5xy-z)_6",
    "S(5x-y-z)_6", "S(-5x-yz)_6", "  S(xyz)_6", " S(x-y-z)_6", " S(-x-yz)_6", " S(-xy-z)_6",
    "    s(xy)", "   s(-xy)", "   S(z)_4", "  S(3z)_4", "   S(x)_4", "    s(yz)",
    "   s(y-z)", "  S(3x)_4", "  S(3y)_4", "    s(xz)", "   S(y)_4", "   s(x-z)",
};

// ---- point operations of 6/mmm (hexagonal axes) ---------------------------------------
// Row i (1-12) is the rotation mod6(24 + i), row 12 + i the same times -1;
// rows 49-72 of magmat and depmat follow the same numbering.

// Jones-faithful form.
inline constexpr named_fixed_array1<fstring<14>, 1, 24, "x_d6h"> x_d6h = {
    "( x  ,   y, z)", "(  -y, x-y, z)", "(-x+y,-x  , z)", "(-x  ,  -y, z)",
    "(   y,-x+y, z)", "( x-y, x  , z)", "(   y, x  ,-z)", "( x-y,  -y,-z)",
    "(-x  ,-x+y,-z)", "(  -y,-x  ,-z)", "(-x+y,   y,-z)", "( x  , x-y,-z)",
    "(-x  ,  -y,-z)", "(   y,-x+y,-z)", "( x-y, x  ,-z)", "( x  ,   y,-z)",
    "(  -y, x-y,-z)", "(-x+y,-x  ,-z)", "(  -y,-x  , z)", "(-x+y,   y, z)",
    "( x  , x-y, z)", "(   y, x  , z)", "( x-y,  -y, z)", "(-x  ,-x+y, z)",
};

// Symmetry-element symbol with its location.
inline constexpr named_fixed_array1<fstring<14>, 1, 24, "intsymd6h"> intsymd6h = {
    "  1", " 3+ ( 0, 0, z)", " 3- ( 0, 0, z)", "  2 ( 0, 0, z)",
    " 6- ( 0, 0, z)", " 6+ ( 0, 0, z)", "  2 ( x, x, 0)", "  2 ( x, 0, 0)",
    "  2 ( 0, y, 0)", "  2 ( x,-x, 0)", "  2 ( x,2x, 0)", "  2 (2x, x, 0)",
    " -1", "-3+ ( 0, 0, z)", "-3- ( 0, 0, z)", "  m ( x, y, 0)",
    "-6- ( 0, 0, z)", "-6+ ( 0, 0, z)", "  m ( x,-x, z)", "  m ( x,2x, z)",
    "  m (2x, x, z)", "  m ( x, x, z)", "  m ( x, 0, z)", "  m ( 0, y, z)",
};

// Kovalev labels.
inline constexpr named_fixed_array1<fstring<3>, 1, 24, "kov_d6h"> kov_d6h = {
    " h1", " h3", " h5", " h4", " h6", " h2", "h11", " h9", " h7", " h8", "h12", "h10",
    "h13", "h15", "h17", "h16", "h18", "h14", "h23", "h21", "h19", "h20", "h24", "h22",
};

// Miller-Love numbers.
inline constexpr named_fixed_array1<fstring<2>, 1, 24, "ml_d6h"> ml_d6h = {
    " 1", " 3", " 5", " 4", " 6", " 2", " 9", " 7", "11", "12", "10", " 8",
    "13", "15", "17", "16", "18", "14", "21", "19", "23", "24", "22", "20",
};

// Bradley-Cracknell labels (C` in rows 10-12).
inline constexpr named_fixed_array1<fstring<5>, 1, 24, "bc_d6h"> bc_d6h = {
    "  E", " C+_3", " C-_3", " C_2", " C-_6", " C+_6", "C'_23", "C'_21",
    "C'_22", "C`_23", "C`_21", "C`_22", "  I", " S-_6", " S+_6", " s_h",
    " S+_3", " S-_3", " s_v3", " s_v1", " s_v2", " s_d3", " s_d1", " s_d2",
};

// Zak labels.
inline constexpr named_fixed_array1<fstring<7>, 1, 24, "zak_d6h"> zak_d6h = {
    "   E", " C(z)_3", "C(2z)_3", "  C_2", "C(5z)_6", " C(z)_6", "  U(xy)", "  U(x)",
    "  U(y)", "  U(3)", "  U(2)", "  U(1)", "   I", "S(5z)_6", " S(z)_6", "  s(z)",
    " S(z)_3", "S(2z)_3", " s(xy)", "  s(x)", "  s(y)", "  s(3)", "  s(2)", "  s(1)",
};

// ---- action on moments and displacements --------------------------------------------------
// The matrix of the operation itself applied to (Mx, My, Mz) or (Dx, Dy, Dz):
// rows 1-48 the operations of m-3m, rows 49-72 those of 6/mmm.

// Magnetic-moment components.
inline constexpr named_fixed_array1<fstring<19>, 1, 72, "magmat"> magmat = {
    "( Mx, My, Mz)", "(-Mx,-My, Mz)", "(-Mx, My,-Mz)", "( Mx,-My,-Mz)",
    "( Mz, Mx, My)", "( Mz,-Mx,-My)", "(-Mz,-Mx, My)", "(-Mz, Mx,-My)",
    "( My, Mz, Mx)", "(-My, Mz,-Mx)", "( My,-Mz,-Mx)", "(-My,-Mz, Mx)",
    "( My, Mx,-Mz)", "(-My,-Mx,-Mz)", "( My,-Mx, Mz)", "(-My, Mx, Mz)",
    "( Mx, Mz,-My)", "(-Mx, Mz, My)", "(-Mx,-Mz,-My)", "( Mx,-Mz, My)",
    "( Mz, My,-Mx)", "( Mz,-My, Mx)", "(-Mz, My, Mx)", "(-Mz,-My,-Mx)",
    "(-Mx,-My,-Mz)", "( Mx, My,-Mz)", "( Mx,-My, Mz)", "(-Mx, My, Mz)",
    "(-Mz,-Mx,-My)", "(-Mz, Mx, My)", "( Mz, Mx,-My)", "( Mz,-Mx, My)",
    "(-My,-Mz,-Mx)", "( My,-Mz, Mx)", "(-My, Mz, Mx)", "( My, Mz,-Mx)",
    "(-My,-Mx, Mz)", "( My, Mx, Mz)", "(-My, Mx,-Mz)", "( My,-Mx,-Mz)",
    "(-Mx,-Mz, My)", "( Mx,-Mz,-My)", "( Mx, Mz, My)", "(-Mx, Mz,-My)",
    "(-Mz,-My, Mx)", "(-Mz, My,-Mx)", "( Mz,-My,-Mx)", "( Mz, My, Mx)",
    "( Mx   ,    My, Mz)", "(   -My, Mx-My, Mz)", "(-Mx+My,-Mx   , Mz)", "(-Mx   ,   -My, Mz)",
    "(    My,-Mx+My, Mz)", "( Mx-My, Mx   , Mz)", "(    My, Mx   ,-Mz)", "( Mx-My,   -My,-Mz)",
    "(-Mx   ,-Mx+My,-Mz)", "(   -My,-Mx   ,-Mz)", "(-Mx+My,    My,-Mz)", "( Mx   , Mx-My,-Mz)",
    "(-Mx   ,   -My,-Mz)", "(    My,-Mx+My,-Mz)", "( Mx-My, Mx   ,-Mz)", "( Mx   ,    My,-Mz)",
    "(   -My, Mx-My,-Mz)", "(-Mx+My,-Mx   ,-Mz)", "(   -My,-Mx   , Mz)", "(-Mx+My,    My, Mz)",
    "( Mx   , Mx-My, Mz)", "(    My, Mx   , Mz)", "( Mx-My,   -My, Mz)", "(-Mx   ,-Mx+My, Mz)",
};

// Displacement components.
inline constexpr named_fixed_array1<fstring<19>, 1, 72, "depmat"> depmat = {
    "( Dx, Dy, Dz)", "(-Dx,-Dy, Dz)", "(-Dx, Dy,-Dz)", "( Dx,-Dy,-Dz)",
    "( Dz, Dx, Dy)", "( Dz,-Dx,-Dy)", "(-Dz,-Dx, Dy)", "(-Dz, Dx,-Dy)",
    "( Dy, Dz, Dx)", "(-Dy, Dz,-Dx)", "( Dy,-Dz,-Dx)", "(-Dy,-Dz, Dx)",
    "( Dy, Dx,-Dz)", "(-Dy,-Dx,-Dz)", "( Dy,-Dx, Dz)", "(-Dy, Dx, Dz)",
    "( Dx, Dz,-Dy)", "(-Dx, Dz, Dy)", "(-Dx,-Dz,-Dy)", "( Dx,-Dz, Dy)",
    "( Dz, Dy,-Dx)", "( Dz,-Dy, Dx)", "(-Dz, Dy, Dx)", "(-Dz,-Dy,-Dx)",
    "(-Dx,-Dy,-Dz)", "( Dx, Dy,-Dz)", "( Dx,-Dy, Dz)", "(-Dx, Dy, Dz)",
    "(-Dz,-Dx,-Dy)", "(-Dz, Dx, Dy)", "( Dz, Dx,-Dy)", "( Dz,-Dx, Dy)",
    "(-Dy,-Dz,-Dx)", "( Dy,-Dz, Dx)", "(-Dy, Dz, Dx)", "( Dy, Dz,-Dx)",
    "(-Dy,-Dx, Dz)", "( Dy, Dx, Dz)", "(-Dy, Dx,-Dz)", "( Dy,-Dx,-Dz)",
    "(-Dx,-Dz, Dy)", "( Dx,-Dz,-Dy)", "( Dx, Dz, Dy)", "(-Dx, Dz,-Dy)",
    "(-Dz,-Dy, Dx)", "(-Dz, Dy,-Dx)", "( Dz,-Dy,-Dx)", "( Dz, Dy, Dx)",
    "( Dx   ,    Dy, Dz)", "(   -Dy, Dx-Dy, Dz)", "(-Dx+Dy,-Dx   , Dz)", "(-Dx   ,   -Dy, Dz)",
    "(    Dy,-Dx+Dy, Dz)", "( Dx-Dy, Dx   , Dz)", "(    Dy, Dx   ,-Dz)", "( Dx-Dy,   -Dy,-Dz)",
    "(-Dx   ,-Dx+Dy,-Dz)", "(   -Dy,-Dx   ,-Dz)", "(-Dx+Dy,    Dy,-Dz)", "( Dx   , Dx-Dy,-Dz)",
    "(-Dx   ,   -Dy,-Dz)", "(    Dy,-Dx+Dy,-Dz)", "( Dx-Dy, Dx   ,-Dz)", "( Dx   ,    Dy,-Dz)",
    "(   -Dy, Dx-Dy,-Dz)", "(-Dx+Dy,-Dx   ,-Dz)", "(   -Dy,-Dx   , Dz)", "(-Dx+Dy,    Dy, Dz)",
    "( Dx   , Dx-Dy, Dz)", "(    Dy, Dx   , Dz)", "( Dx-Dy,   -Dy, Dz)", "(-Dx   ,-Dx+Dy, Dz)",
};

// ---- Litvin numbering ------------------------------------------------------------------
// Entry n: the operation with Litvin number n, as a bare x,y,z triplet and as
// its label.

inline constexpr named_fixed_array1<fstring<8>, 1, 48, "litvin_point_op"> litvin_point_op = {
    "x,y,z", "x,-y,-z", "-x,y,-z", "-x,-y,z", "y,z,x", "y,-z,-x",
    "-y,z,-x", "-y,-z,x", "z,x,y", "z,-x,-y", "-z,x,-y", "-z,-x,y",
    "-y,-x,-z", "-y,x,z", "y,-x,z", "y,x,-z", "-x,-z,-y", "-x,z,y",
    "x,-z,y", "x,z,-y", "-z,-y,-x", "-z,y,x", "z,-y,x", "z,y,-x",
    "-x,-y,-z", "-x,y,z", "x,-y,z", "x,y,-z", "-y,-z,-x", "-y,z,x",
    "y,-z,x", "y,z,-x", "-z,-x,-y", "-z,x,y", "z,-x,y", "z,x,-y",
    "y,x,z", "y,-x,-z", "-y,x,-z", "-y,-x,z", "x,z,y", "x,-z,-y",
    "-x,z,-y", "-x,-z,y", "z,y,x", "z,-y,-x", "-z,y,-x", "-z,-y,x",
};

inline constexpr named_fixed_array1<fstring<8>, 1, 48, "litvin_point_op_label"> litvin_point_op_label = {
    "1", "2x", "2y", "2z", "3xyz-1", "3xy-z", "3-xyz", "3x-yz",
    "3xyz", "3x-yz-1", "3xy-z-1", "3-xyz-1", "2-xy", "4z", "4z-1", "2xy",
    "2-yz", "2yz", "4x", "4x-1", "2-xz", "4y-1", "2xz", "4y",
    "-1", "mx", "my", "mz", "-3xyz-1", "-3xy-z", "-3-xyz", "-3x-yz",
    "-3xyz", "-3x-yz-1", "-3xy-z-1", "-3-xyz-1", "m-xy", "-4z", "-4z-1", "mxy",
    "m-yz", "myz", "-4x", "-4x-1", "m-xz", "-4y-1", "mxz", "-4y",
};

inline constexpr named_fixed_array1<fstring<10>, 1, 24, "litvin_point_op_hex"> litvin_point_op_hex = {
    "x,y,z", "x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z",
    "x-y,-y,-z", "x,x-y,-z", "y,x,-z", "-x+y,y,-z", "-x,-x+y,-z", "-y,-x,-z",
    "-x,-y,-z", "-x+y,-x,-z", "y,-x+y,-z", "x,y,-z", "x-y,x,-z", "-y,x-y,-z",
    "-x+y,y,z", "-x,-x+y,z", "-y,-x,z", "x-y,-y,z", "x,x-y,z", "y,x,z",
};

inline constexpr named_fixed_array1<fstring<5>, 1, 24, "litvin_point_op_hex_label"> litvin_point_op_hex_label = {
    "1", "6z", "3z", "2z", "3z-1", "6z-1", "2x", "21",
    "2xy", "22", "2y", "23", "-1", "-6z", "-3z", "mz",
    "-3z-1", "-6z-1", "mx", "m1", "mxy", "m2", "my", "m3",
};

} // namespace krsl_symmetry_tables
