#!/usr/bin/env bash
# Uploads what publish wrote (OUT_DIR) to object storage, a content network's
# origin or any other rclone remote, in the order that keeps every player's view
# whole:
#   1. objects/ (content-addressed copies: new names, never overwritten), marked
#      cacheable for a year;
#   2. the copies at their paths (for launchers that fetch by path), revalidated
#      by caches at every request;
#   3. files.xml, revalidated at every request;
#   4. files.xml.sig, when the release is signed.
# A launcher that fetches the list before step 3 gets the earlier list, and every
# object it names is still there: `rclone copy` never deletes. Each step is its own
# rclone run, started only after the one before has copied everything.
#
#   bash scripts/upload-release.sh OUT_DIR REMOTE:PATH [RCLONE_OPTION]...
#
# RCLONE_OPTIONs go to every run (for example -v, --s3-acl public-read,
# --config FILE). Cache-Control is set with --header-upload, which the object
# stores honour (S3, GCS, Azure, Swift); a local folder or SFTP remote ignores it,
# and the web server in front of those sets the headers instead (Server/README.md).
set -euo pipefail

if (($# < 2)); then
  echo "usage: upload-release.sh OUT_DIR REMOTE:PATH [RCLONE_OPTION]..." >&2
  exit 2
fi
out=$1
remote=$2
shift 2
if [[ ! -f $out/files.xml ]]; then
  echo "upload-release: \"$out\" holds no files.xml: give the output folder of publish" >&2
  exit 1
fi

immutable="Cache-Control: public, max-age=31536000, immutable"
revalidated="Cache-Control: no-cache"

rclone copy "$out" "$remote" --include '/objects/**' --header-upload "$immutable" "$@"
rclone copy "$out" "$remote" --exclude '/objects/**' --exclude '/files.xml' --exclude '/files.xml.sig' \
  --header-upload "$revalidated" "$@"
rclone copy "$out" "$remote" --include '/files.xml' --header-upload "$revalidated" "$@"
if [[ -f $out/files.xml.sig ]]; then
  rclone copy "$out" "$remote" --include '/files.xml.sig' --header-upload "$revalidated" "$@"
fi
