# bash completion for vesk, the terminal front end of Vesk Compare.
_vesk() {
  local cur prev words cword
  _init_completion || return

  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      run | compare | report | languages)
        command=${words[i]}
        break
        ;;
    esac
  done

  case $command in
    "")
      COMPREPLY=($(compgen -W 'run compare report languages --help --version' -- "$cur"))
      return
      ;;
    run)
      case $prev in
        -g | --gen | -s | --std | -p | --prog | --checker | --validator | --interactor | -i | --input | \
          -o | --output)
          _filedir
          return
          ;;
        --report)
          # A file, or - for standard output.
          _filedir
          [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
          return
          ;;
        --save-cases | --replay)
          _filedir -d
          return
          ;;
        --python)
          # A command on PATH, or a path to one.
          if [[ $cur == */* ]]; then
            _filedir
          else
            COMPREPLY=($(compgen -c -- "$cur"))
          fi
          return
          ;;
        -t | --time-limit)
          COMPREPLY=($(compgen -W '{1..20}' -- "$cur"))
          return
          ;;
        -n | --max-trials | -j | --jobs | --float | --float-abs | --float-rel | --cxxflags | \
          --cflags | --memory | --wall | --output-limit | --seed | --shrink-time | --shard)
          return
          ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-g --gen -s --std -p --prog -i --input -o --output
          -t --time-limit -w --ignore-spaces -n --max-trials -j --jobs --float --float-abs
          --float-rel --checker --stdio --runtime-errors --no-runtime-errors --cxxflags --cflags --sanitize
          --python -d --details --memory --wall --output-limit --seed-arg --seed --stats --shrink --shrink-time
          --validator --save-cases --replay --interactor --shard --report -q --quiet -h
          --help' -- "$cur"))
      fi
      ;;
    report)
      _filedir
      ;;
    compare)
      case $prev in
        --float | --float-abs | --float-rel) return ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-w --ignore-spaces --float --float-abs --float-rel -h --help' \
          -- "$cur"))
      else
        _filedir
      fi
      ;;
  esac
} && complete -F _vesk vesk
