#!/usr/bin/env bash
# Runs the layer check on tree/ and compares its report with expected.txt; the check must fail.
# Usage: check_fixture.sh python check-layers.py tests/layers
set -u
python=$1 check=$2 here=$3
actual=$("$python" "$check" "$here/tree")
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check ended with $status, not 1:"
  echo "$actual"
  exit 1
fi
diff -u "$here/expected.txt" <(echo "$actual")
