# Bash completion for sectex: its commands, their options, and the values
# that have a fixed set (output types) or name files and folders.
# Installed as share/bash-completion/completions/sectex; works on its own
# too (source it).

_sectex() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

  local global_options="--modules -v --verbose --version -h --help"
  local module_options="--heading-style --detect --no-default-headings --headings-in-regions
    --keep-detecting --no-autolink --fixed-date --skip-outline --memory-limit --charset --max-memory
    --comments --track-changes --max-image-bytes --embed-images --max-chars --split-level
    -f --from --input-charset --text-headings
    --password-file --password-env --max-parse-size --main-content"
  local commands="convert toc tokens"

  # The command: the first word that is neither an option nor the value of
  # --modules.
  local command= i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --modules) ((i++)) ;;
      -*) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done

  case $prev in
    --modules | -o | --output)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -t | --type)
      COMPREPLY=($(compgen -W "text html xml md markdown json" -- "$cur"))
      return
      ;;
    --single | --password-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --comments)
      COMPREPLY=($(compgen -W "keep drop" -- "$cur"))
      return
      ;;
    --track-changes)
      COMPREPLY=($(compgen -W "accept reject all" -- "$cur"))
      return
      ;;
    -f | --from)
      COMPREPLY=($(compgen -W "docx odt html epub md text pdf" -- "$cur"))
      return
      ;;
    --text-headings)
      COMPREPLY=($(compgen -W "numbered caps both" -- "$cur"))
      return
      ;;
    --input-charset)
      COMPREPLY=()
      return
      ;;
    -j | --jobs | --heading-style | --detect | --memory-limit | --charset | --max-memory | --max-image-bytes | --max-chars | --split-level | \
      --password-env | --max-parse-size)
      # A value of the user's own.
      COMPREPLY=()
      return
      ;;
  esac

  local options
  case $command in
    '') options="$global_options" ;;
    convert) options="-o --output -t --type --single -j --jobs --resume -q --quiet $module_options -h --help" ;;
    toc) options="--json $module_options -h --help" ;;
    tokens) options="-h --help" ;;
    *) return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  else
    # Documents, and for convert the folders that hold them.
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -o filenames -F _sectex sectex
