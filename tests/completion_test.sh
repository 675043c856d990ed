#!/bin/bash
# The bash completion of personreg-file, run as bash runs it: for each
# command line of the table the completion function is called with the
# words bash would give it, and the words it offers are compared with the
# row's. Skipped (77) where bash-completion is not installed.
#   completion_test.sh COMPLETION_FILE
set -u
completion_file=$1
library=/usr/share/bash-completion/bash_completion
if [[ ! -r $library ]]; then
    echo "skipped: $library is missing (the package bash-completion)"
    exit 77
fi
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion_file" || exit 1

folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch rows.csv rows.json rows.jsonl notes.txt list
mkdir sub

# The words bash makes of a line: split at blanks, and at each = of a word
# (= is in COMP_WORDBREAKS, so --backup=nu is three words).
offered() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    local word
    read -r -a split_words <<< "$line"
    for word in "${split_words[@]}"; do
        while [[ $word == *=* ]]; do
            [[ -n ${word%%=*} ]] && COMP_WORDS+=("${word%%=*}")
            COMP_WORDS+=("=")
            word=${word#*=}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    # A line that ends in a blank or an = completes a new, empty word.
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _comp_personreg_file personreg-file "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2> /dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'
}

# command line | the words offered | why
table=$(cat << 'TABLE'
personreg-file |add check create import list remove repair set|the commands
personreg-file re|remove repair|the commands of that beginning
personreg-file --backup |add check create import list remove repair set|the word is optional: after a blank comes the command
personreg-file remove --backup=|existing never nil none numbered off simple t|the words after the =
personreg-file remove --backup=nu|numbered|one word of that beginning
personreg-file -|--backup --backup= --file= --format= --help --suffix= --version -S -b -h|every option before the command
personreg-file --f|--file= --format=|--file and --format before the command
personreg-file list -|--file= --format= --help --version -h|what list has
personreg-file check -|--file= --help --version -h|what check has
personreg-file repair -|--backup --backup= --file= --help --suffix= --version -S -b -h|what a rewrite has, the short options too
personreg-file set 2 --|--age --backup --backup= --day --file= --help --month --name --suffix= --version --year|set's fields and its backup
personreg-file list --format |csv json jsonl text|the formats of list
personreg-file import --format=|csv json jsonl|the formats import reads
personreg-file import |- rows.csv rows.json rows.jsonl sub|standard input and the files import reads
personreg-file import -|- --file= --format= --help --past-count --version -h|standard input among the options
personreg-file --file |list notes.txt rows.csv rows.json rows.jsonl sub|any file
personreg-file --file list |add check create import list remove repair set|a file named list is no command
personreg-file -S .bak |add check create import list remove repair set|the suffix is no command
personreg-file remove -S ||no words for a suffix
personreg-file set 1 --name ||no words for a name
TABLE
)

failures=0
rows=0
while IFS='|' read -r line wanted why; do
    [[ -z $line ]] && continue
    rows=$((rows + 1))
    got=$(offered "$line")
    if [[ $got != "$wanted" ]]; then
        printf 'FAIL %s\n  line:    "%s"\n  offered: %s\n  wanted:  %s\n' "$why" "$line" "$got" "$wanted"
        failures=$((failures + 1))
    fi
done <<< "$table"
echo "$rows command lines, $failures wrong"
[[ $failures -eq 0 ]]
