#!/usr/bin/env bash
# The demo runs the launcher's update against a local demo server. The launcher
# cannot run an update from its command line yet, so there is nothing to show.
echo "demo: not available yet: the launcher has no update mode to run against a demo server." >&2
echo "demo: what exists can be tried with: bash scripts/test.sh, then build/test/launcher --show-settings" >&2
exit 2
