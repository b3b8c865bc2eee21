# FIX_ID.BAT - brindlex runs this through /bin/sh for the F letter of CommentFiles or
# AddComment, once for every file it tosses into an area. HATCH_ID.BAT is the same script,
# run by the hatch.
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
entry=$(unzip -Z1 -- "$archive" 2>/dev/null | grep -i -x 'file_id\.diz' | head -n 1)
[ -n "$entry" ] || exit 0

part=$(mktemp ./.FILE_ID.DIZ.XXXXXX) || exit 0
trap 'rm -f -- "$part"' EXIT
trap 'rm -f -- "$part"; exit 1' HUP INT TERM
# An encrypted entry is skipped (-P ''), and one of more than 64 KiB is no description: the
# size limit ends unzip and nothing is left (the shell's word about it goes nowhere).
if (ulimit -f 128; unzip -p -qq -P '' -- "$archive" "$entry" >"$part"; exit $?) 2>/dev/null \
    </dev/null; then
  mv -f -- "$part" ./FILE_ID.DIZ
fi
exit 0
