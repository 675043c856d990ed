# bash completion for personreg-file                      -*- shell-script -*-

_comp_personreg_file()
{
    local cur prev words cword
    _init_completion -s || return

    case $prev in
        --file)
            _filedir
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'text csv json jsonl' -- "$cur"))
            return
            ;;
        --backup)
            COMPREPLY=($(compgen -W 'none off simple never numbered t existing nil' -- "$cur"))
            return
            ;;
        -S | --suffix | --help | -h | --version | --name | --age | --day | --month | --year)
            return
            ;;
    esac
    $split && return

    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            list | check | add | import | remove | repair | create | set)
                command=$word
                break
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options='--file= --help --version'
        case $command in
            list) options+=' --format=' ;;
            import) options+=' --format= --past-count' ;;
            remove | repair) options+=' --backup --backup= --suffix=' ;;
            set) options+=' --backup --backup= --suffix= --name= --age= --day= --month= --year=' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $command in
        "")
            COMPREPLY=($(compgen -W 'list check add import remove repair create set' -- "$cur"))
            ;;
        import)
            _filedir '@(csv|json|jsonl)'
            ;;
    esac
} &&
    complete -F _comp_personreg_file personreg-file

# ex: filetype=sh
