# HATCH_ID.BAT - brindlex runs this through /bin/sh when the hatch is told to take the
# description out of the archive. FIX_ID.BAT is the same script, run by the toss.
#
#   $1  the archive's path on this system
#   $2  the upper-cased text behind the first dot of that path, normally the extension (ZIP)
#
# It leaves the archive's FILE_ID.DIZ, in whatever letter case the archive holds it, in the
# current directory as FILE_ID.DIZ; brindlex reads that file and deletes it. Only a ZIP
# archive is looked into, with Debian's unzip; any other file is left alone. Nothing but
# FILE_ID.DIZ in the current directory is ever written: the text goes into a fresh file beside
# it first and is renamed onto it whole, so a link of that name is replaced, never followed.

archive=$1
kind=$2
ulimit -c 0

# unzip reads [, *, ? and \ in names as a pattern: each is turned into a class of itself, so
# that NODE[1].ZIP stands for that file alone, never for NODE1.ZIP.
literal() {
  rest=$1
  out=
  while [ -n "$rest" ]; do
    tail=${rest#?}
    c=${rest%"$tail"}
    rest=$tail
    case $c in
      '[' | '*' | '?') out="$out[$c]" ;;
      '\') out=$out'[\\]' ;;
      *) out=$out$c ;;
    esac
  done
  printf '%s' "$out"
}

case $kind in
  ZIP | *.ZIP) ;;
  *) exit 0 ;;
esac
[ -f "$archive" ] || exit 0
command -v unzip >/dev/null 2>&1 || exit 0
# A name beginning with "-" must not look like an option.
case $archive in
  /*) ;;
  *) archive=./$archive ;;
esac

# The first entry at the archive's top level named file_id.diz in any letter case.
# (The x keeps a line end at the end of the name.)
pattern=$(literal "$archive"; printf x)
pattern=${pattern%x}
entry=$(unzip -Z1 -- "$pattern" 2>/dev/null | grep -i -x 'file_id\.diz' | head -n 1)
[ -n "$entry" ] || exit 0

part=$(mktemp ./.FILE_ID.DIZ.XXXXXX) || exit 0
trap 'rm -f -- "$part"' EXIT
trap 'rm -f -- "$part"; exit 1' HUP INT TERM
# An encrypted entry is skipped (-P ''), and one of more than 64 KiB is no description: the
# size limit ends unzip and nothing is left (the shell's word about that goes nowhere). When a
# signal ended unzip (that limit, or brindlex's own), the script ends by the same signal, so
# that brindlex logs why there is no description.
exec 3>&2 2>/dev/null
(ulimit -f 128; unzip -p -qq -P '' -- "$pattern" "$(literal "$entry")") >"$part" </dev/null
status=$?
exec 2>&3 3>&-
if [ "$status" -eq 0 ]; then
  mv -f -- "$part" ./FILE_ID.DIZ
elif [ "$status" -gt 128 ] && signal=$(kill -l "$status" 2>/dev/null); then
  rm -f -- "$part"
  trap - EXIT HUP INT TERM
  kill -s "$signal" $$
fi
exit 0
