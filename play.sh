#!/usr/bin/env bash
# Builds the engine (installing what is missing first) and starts it; the
# engine then reads UCI commands from the terminal. Arguments go to the engine
# as they are.
#
# The build happens in the checkout, but the engine runs in the folder this
# script was started from, so that the names it reads and writes (a PGN file
# given as argument, Brakken.ini, the book, the material files, the files
# of the tools) are those of the caller, or of the working directory a GUI
# gives it.
#
# Only the engine is built, not the tests, benchmarks or tools. Whatever the
# installer and the build print goes to standard error, and they read nothing
# from standard input: a chess GUI that starts this script talks to the
# engine over those two, so standard output carries the engine's lines alone
# and the GUI's first commands wait for the engine.
set -euo pipefail
checkout="$(dirname -- "$(readlink -f -- "$0")")"
{
  "$checkout/scripts/install_prerequisites.sh"
  cmake -S "$checkout" -B "$checkout/build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$checkout/build" -j8 --target brakken
} </dev/null >&2
exec "$checkout/build/brakken" "$@"
