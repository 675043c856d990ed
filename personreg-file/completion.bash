# bash completion for personreg-file                      -*- shell-script -*-

_comp_personreg_file()
{
    local cur prev words cword split
    _init_completion -s || return

    # The backup's word is optional: the program reads it only as
    # --backup=WORD, so the words are offered after the = alone.
    case $prev in
        --file)
            _filedir
            return
            ;;
        --format)
            local formats='text csv json jsonl'
            [[ " ${words[*]:1:cword-1} " == *" import "* ]] && formats='csv json jsonl'
            COMPREPLY=($(compgen -W "$formats" -- "$cur"))
            return
            ;;
        --backup)
            if $split; then
                COMPREPLY=($(compgen -W 'none off simple never numbered t existing nil' -- "$cur"))
                return
            fi
            ;;
        -S | --suffix | --name | --age | --day | --month | --year)
            return
            ;;
        --help | -h | --version)
            return
            ;;
    esac
    $split && return

    # The command: the first operand, past the values of the options that
    # take one as the next word.
    local command="" word i
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        case $word in
            --file | --format | --suffix | -S | --name | --age | --day | --month | --year)
                ((i++))
                ;;
            -- | -?*) ;;
            *)
                command=$word
                break
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options='--file= --help --version -h'
        case $command in
            "") options+=' --format= --backup --backup= --suffix= -b -S' ;;
            list) options+=' --format=' ;;
            import) options+=' --format= --past-count' ;;
            remove | repair) options+=' --backup --backup= --suffix= -b -S' ;;
            set) options+=' --backup --backup= --suffix= -b -S --name --age --day --month --year' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        # Standard input, for import.
        [[ $command == import && $cur == - ]] && COMPREPLY+=(-)
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        "")
            COMPREPLY=($(compgen -W 'list check add import remove repair set create' -- "$cur"))
            ;;
        import)
            _filedir '@(csv|json|jsonl)'
            [[ -z $cur ]] && COMPREPLY+=(-)
            ;;
    esac
} &&
    complete -F _comp_personreg_file personreg-file

# ex: filetype=sh
