# bash completion for zet: transformations after t= and /t, file names after
# i=, o=, /i, /o and for the names given by position, and the options.

# The transformations as the usage text lists them (a test compares the two).
_zet_transformations="dos_unix unix_dos ibm_iso iso_ibm txt_html html_txt fold encode decode leading trailing nulls tabs man"
_zet_numbers="1 2 3 4 5 6 7 8 9 10 11 12 13 14"

# Whether zet takes $1 for an option, by its first two characters in any case.
_zet_is_option() {
    case ${1:0:2} in
    [iIoOtTwW]= | /[iIoOtTwWvVxXhH?] | [-+][hH?] | /\? | -[vVxX] | ~[nN] | --) return 0 ;;
    esac
    [[ $1 == - ]]
}

# Adds the file names that start with $1 to COMPREPLY, each with the prefix $2
# and a slash after a folder (then no space follows, so the path can go on).
# With $3 set (a name by position) it leaves out the names zet would take for
# an option.
_zet_files() {
    local name
    while IFS= read -r name; do
        [[ -z $name ]] && continue
        [[ -n ${3-} ]] && _zet_is_option "$name" && continue
        if [[ -d $name ]]; then
            COMPREPLY+=("$2$name/")
            compopt -o nospace 2>/dev/null
        else
            COMPREPLY+=("$2$name")
        fi
    done < <(compgen -f -- "$1")
}

# Adds the words of $2 that start with $1, each with the prefix $3.
_zet_words() {
    local word
    for word in $(compgen -W "$2" -- "$1"); do COMPREPLY+=("$3$word"); done
}

_zet() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} key="" prefix="" i
    # With "=" in COMP_WORDBREAKS (the default) bash hands "t=do" over as three
    # words, "t" "=" "do", and completes the part after the "=" alone.
    if [[ $cur == "=" ]]; then
        key=${COMP_WORDS[COMP_CWORD - 1]}= cur=""
    elif ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD - 1]} == "=" ]]; then
        key=${COMP_WORDS[COMP_CWORD - 2]}=
    elif [[ $cur == [tTiIoOwW]=* || $cur == /[tTiIoO]* ]]; then
        key=${cur:0:2} prefix=${cur:0:2} cur=${cur:2}
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == "--" ]]; then  # every later argument is a name
            _zet_files "${COMP_WORDS[COMP_CWORD]}" ""
            return
        fi
    done
    case ${key,,} in
    t= | /t) _zet_words "${cur,,}" "$_zet_transformations $_zet_numbers" "$prefix" ;;
    i= | o= | /i | /o) _zet_files "$cur" "$prefix" ;;
    w=) ;;
    *)
        if [[ $cur == -* ]]; then
            _zet_words "$cur" "-v -x --help --version" ""
        else
            _zet_words "$cur" "t= i= o= w=" ""
            [[ ${#COMPREPLY[@]} -gt 0 ]] && compopt -o nospace 2>/dev/null
            _zet_files "$cur" "" positional
        fi
        ;;
    esac
}

complete -F _zet zet
