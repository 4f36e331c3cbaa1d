#!/bin/sh
# djpeg_pictures.sh MKPICTURE FOLDER: the pictures Decoders.JpegPixelsAreDjpegs
# compares, each NAME.jpg with djpeg's NAME.ppm beside it: a 4:2:0 JPEG, and
# a baseline and a progressive one that lack only their final end marker
# (djpeg reads those with "Premature end of JPEG file" and ends with 2, its
# status for a warning).
set -eu
mkpicture=$1 folder=$2
mkdir -p "$folder"
for kind in pattern pattern-noend progressive-noend; do
  "$mkpicture" "$kind" "$folder/$kind.jpg"
  status=0
  djpeg -ppm -outfile "$folder/$kind.ppm" "$folder/$kind.jpg" 2>"$folder/$kind.log" || status=$?
  case "$kind:$status" in
    pattern:0 | *-noend:2) ;;
    *) echo "djpeg ended with $status on $kind.jpg:"; cat "$folder/$kind.log"; exit 1 ;;
  esac
  rm -f "$folder/$kind.log"
done
