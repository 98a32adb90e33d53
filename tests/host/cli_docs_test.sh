#!/usr/bin/env bash
# Every command and option that `sectex --help` and each command's --help
# list must be in the manual page and offered by the bash completion, so
# that neither falls behind the command.
# Usage: cli_docs_test.sh SECTEX MAN_PAGE COMPLETION
set -euo pipefail
sectex=$1 man=$2 completion=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The names in the first column of a help section ("Options:",
# "Subcommands:"): "-o,--output DIR  ..." gives -o and --output.
help_names() {
  awk -v section="$1" '
    /^[A-Za-z].*:$/ { inside = ($0 == section ":"); next }
    inside && /^  [^ ]/ {
      split($1, names, ",")
      for (i in names) print names[i]
    }' | sort -u
}

# What the completion offers for the words given (the last is being typed).
complete_words() {
  (
    # shellcheck source=/dev/null
    source "$completion"
    COMP_WORDS=(sectex "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _sectex
    printf '%s\n' "${COMPREPLY[@]}"
  )
}

# The option as a word of the page, where roff writes a minus as \- (so
# that -o is not found inside \-\-output).
in_man() { grep -qE -- "(^|[^-])${1//-/\\\\-}([^a-z0-9\\]|\$)" "$man"; }

check_options() {  # command (empty for the global ones), then its help text
  local command=$1 help=$2 offered option line choices
  if [[ -n $command ]]; then offered=$(complete_words "$command" -); else offered=$(complete_words -); fi
  for option in $(help_names Options <<<"$help"); do
    in_man "$option" || fail "sectex ${command:+$command }$option is not in $man"
    grep -qxF -- "$option" <<<"$offered" || fail "the completion does not offer sectex ${command:+$command }$option"
  done
  # An option with a fixed set of values ("-t,--type TEXT:{text,html,xml}")
  # completes to exactly that set.
  while read -r line; do
    option=${line%% *}
    option=${option##*,}
    choices=$(sed 's/.*:{\([^}]*\)}.*/\1/' <<<"$line" | tr ',' '\n' | sort)
    [[ $(complete_words ${command:+"$command"} "$option" "" | sort) == "$choices" ]] ||
      fail "the completion of sectex ${command:+$command }$option is not: $(echo $choices)"
  done < <(grep -E '^  -.*:\{[^}]*\}' <<<"$help" || true)
}

top_help=$("$sectex" --help)
check_options "" "$top_help"
commands=$(help_names Subcommands <<<"$top_help")
[[ -n $commands ]] || fail "sectex --help lists no commands"
offered_commands=$(complete_words "")
for command in $commands; do
  grep -qE "^\.B $command( |$)" "$man" || fail "the command $command has no entry in $man"
  grep -qxF -- "$command" <<<"$offered_commands" || fail "the completion does not offer the command $command"
  check_options "$command" "$("$sectex" "$command" --help)"
done

# The page itself is well-formed roff, when groff is there to tell.
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about $man: $warnings"
else
  echo "SKIPPED: no groff, the manual page's roff is not checked" >&2
fi

((failures == 0)) || exit 1
echo "the manual page and the completion know every command and option"
