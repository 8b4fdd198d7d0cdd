# Sourced by the Wine helpers: one prefix and home kept inside the build folder, so nothing is
# written into the real home and a second run reuses the prefix. A test run by wine-test.sh uses
# its own copy of them instead (QUENLARK_WINE_PREFIX, QUENLARK_WINE_HOME).
: "${QUENLARK_WINE_ROOT:?QUENLARK_WINE_ROOT must name the folder that holds the Wine prefix}"
export WINEPREFIX="${QUENLARK_WINE_PREFIX:-$QUENLARK_WINE_ROOT/prefix}"
export HOME="${QUENLARK_WINE_HOME:-$QUENLARK_WINE_ROOT/home}"
export WINEDEBUG=-all
# No .NET or HTML engine installers, no menu entries written into the home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
# The one X display of the session, once wine-session.sh has started it (a test of its own
# starts its own display when it needs one).
if [ -z "${QUENLARK_WINE_TEST_DIR:-}" ] && [ -f "$QUENLARK_WINE_ROOT/session/display" ]; then
  DISPLAY=$(cat "$QUENLARK_WINE_ROOT/session/display")
  export DISPLAY
fi
