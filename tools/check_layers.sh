#!/usr/bin/env bash
# The layers of the module folders: a file of a folder may include the files
# of its own folder and of the folders of lower layers of its tree (and
# refinement/ and irreps/ those of library/), never of its own layer or of
# a higher one, so that no two folders include each other.  The table below
# is the one docs/ARCHITECTURE.md draws; a new folder is given its layer
# here.  Also refused: a source file of over 1,500 lines (the tables of
# data named in LONG_TABLES aside).
#
#   tools/check_layers.sh [ROOT]
# prints every include that runs up or sideways and every long file, and
# exits 1 when there is any, 0 (printing "layers kept") otherwise.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

# tree folder layer (0 is the bottom).
LAYERS='
library platform 0
library text_records 1
library eispack 2
library fft 2
library profiles 2
library math 3
library strings 4
library scattering 5
library symmetry 5
library crystal 6
library magnetic_groups 6
library export_vtk 7
library geometry 7
library rational 7
library reflections 7
library bond_valence 8
library molecular_crystals 8
library io_formats 9
library superspace 10
refinement model 0
refinement io 1
refinement peaks 2
refinement sfac 2
refinement reflections 3
refinement rigid_body 3
refinement magnetic 4
refinement superspace 4
refinement calc 5
refinement cif 5
refinement codes 5
refinement data 6
refinement export 6
refinement pcr 6
refinement cycles 7
refinement final 8
refinement single_xtal 9
refinement laue 10
refinement montecarlo 10
refinement setup 12
refinement sim_anl 11
refinement sxtal_mphas 11
refinement driver 13
irreps karep 0
irreps pir 0
irreps dravik 1
'

# Source files that are tables of data, allowed more than 1,500 lines.
LONG_TABLES=''

declare -A layer
while read -r tree folder n; do
  [ -n "${tree:-}" ] || continue
  layer["$tree/$folder"]=$n
done <<< "$LAYERS"

faults=0
for tree in library refinement irreps; do
  for dir in "$root/$tree"/*/; do
    folder=$(basename "$dir")
    if [ -z "${layer[$tree/$folder]:-}" ]; then
      echo "$tree/$folder: a folder without a layer (give it one in tools/check_layers.sh and docs/ARCHITECTURE.md)"
      faults=$((faults + 1))
    fi
  done
done

while IFS= read -r file; do
  rel=${file#"$root"/}
  tree=${rel%%/*}
  rest=${rel#*/}
  folder=${rest%%/*}
  own=${layer[$tree/$folder]:-}
  [ -n "$own" ] || continue
  lines=0
  dir=${file%/*}
  while IFS= read -r line || [ -n "$line" ]; do
    lines=$((lines + 1))
    case $line in
      *'#'*include*) ;;
      *) continue ;;
    esac
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
    path=${BASH_REMATCH[1]}
    while [[ $path == ./* ]]; do path=${path#./}; done
    # The file the compiler takes: beside the including file first (for a
    # path with .. the only place), else from the include root of the
    # including tree, of the library or of the other program.
    found=
    if [[ $path == *..* ]]; then
      found=$(realpath -m "$dir/$path")
    elif [ -e "$dir/$path" ]; then
      found=$dir/$path
    else
      for t in "$tree" library refinement irreps; do
        if [ -e "$root/$t/$path" ]; then
          found=$root/$t/$path
          break
        fi
      done
    fi
    [ -n "$found" ] && [ -e "$found" ] || continue
    case $found in
      "$root"/library/*/* | "$root"/refinement/*/* | "$root"/irreps/*/*) ;;
      *) continue ;;
    esac
    to_rel=${found#"$root"/}
    to_tree=${to_rel%%/*}
    to_rest=${to_rel#*/}
    target=$to_tree/${to_rest%%/*}
    [ "$target" != "$tree/$folder" ] || continue
    if [ "$to_tree" != "$tree" ]; then
      # Across trees only the library is below the programs.
      [ "$to_tree" = library ] && [ "$tree" != library ] && continue
      echo "$rel:$lines: includes $path: $tree/ includes no file of $to_tree/"
      faults=$((faults + 1))
      continue
    fi
    theirs=${layer[$target]:-}
    [ -n "$theirs" ] || continue
    if [ "$theirs" -ge "$own" ]; then
      echo "$rel:$lines: includes $path: $tree/$folder (layer $own) may include only folders of lower layers, $target is layer $theirs"
      faults=$((faults + 1))
    fi
  done < "$file"
  if [ "$lines" -gt 1500 ]; then
    case " $LONG_TABLES " in
      *" $rel "*) ;;
      *) echo "$rel: $lines lines: a source file holds at most 1,500 (split it along its stages)"
         faults=$((faults + 1)) ;;
    esac
  fi
done < <(find "$root/library" "$root/refinement" "$root/irreps" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

if [ "$faults" -gt 0 ]; then
  echo "$faults faults of the layers"
  exit 1
fi
echo "layers kept"
