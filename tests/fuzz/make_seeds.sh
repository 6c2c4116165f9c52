#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Writes the seed inputs of the fuzz targets, each in its target's own
# format, into tests/fuzz/seeds/<target>/. The seeds are committed; run this
# again after changing it, and commit what it wrote.
#
#   profile_fuzz:      section FF key FF value FF file
#   rules_fuzz:        operation count, operations of three bytes (kind, word
#                      low, word high), then the shared block's bytes from its
#                      start
#   block_fuzz:        operation count, operations of five bytes (kind, offset
#                      or index word, value word), then the block's bytes, then
#                      the undo record's
#   bus_choice_fuzz:   the user's settings file FF the system's
#   command_line_fuzz: the words of a command line, apart at NUL
#   i2cdev_reply_fuzz,
#   v4l2_reply_fuzz:   what the fake driver answers and what is asked of it,
#                      as FuzzedDataProvider takes them (choices from the end,
#                      the bytes handed back from the start)
set -euo pipefail
cd "$(dirname "$0")"
SEEDS=seeds
TARGETS=(profile_fuzz rules_fuzz block_fuzz bus_choice_fuzz command_line_fuzz i2cdev_reply_fuzz
    v4l2_reply_fuzz)
for target in "${TARGETS[@]}"; do
    rm -rf "${SEEDS:?}/$target"
    mkdir -p "$SEEDS/$target"
done

# ---- profile_fuzz -----------------------------------------------------------

# The rules file as the program writes it for its own rule.
RULES_FILE='[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01 0B 19\r\nReg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n'

profile() { # NAME SECTION KEY VALUE FILE (FILE in printf %b escapes)
    {
        printf '%s\xFF%s\xFF%s\xFF' "$2" "$3" "$4"
        printf '%b' "$5"
    } >"$SEEDS/profile_fuzz/$1"
}

repeat() { # CHAR COUNT
    printf "%$2s" '' | tr ' ' "$1"
}

# An entry replaced in place, and one added behind the section's last line.
profile rules-entry NORMFLIP Reg2 '19 19 00 A0' "$RULES_FILE"
profile rules-new-entry normflip Reg4 '01 01 FF 00' "$RULES_FILE"
# The first steps of adding the rule again: its switch cleared, the watch
# registers written with their leading blank.
profile rules-switch Rules NORMFLIP '' "$RULES_FILE"
profile rules-watchregs NORMFLIP WatchRegs ' 01 0B 19' "$RULES_FILE"
# A first rule into a file that does not exist yet, and one that has only a
# byte order mark.
profile empty-file Rules NORMFLIP 1 ''
profile bom-only NORMFLIP WatchPort 88 '\xEF\xBB\xBF'
# Byte order mark, CRLF, a section named in other letters.
profile bom-crlf normflip watchport ' 8A ' '\xEF\xBB\xBF[rules]\r\nOTHER=1\r\n[normflip]\r\nWatchPort=88\r\n'
# LF, comments and blank lines: the new key goes behind the comment, the
# blank line before the next section stays.
profile lf-comments Old z 3 '; rules of the card\n[Rules]\nOTHER=1\nnormflip = 0\n\n[Old]\nx=1\n; about Tail\n\n[Tail]\ny=2\n'
# A section that appears twice: only the first counts.
profile duplicate-sections old keep that '[Rules]\nNORMFLIP=0\n[Old]\n[Rules]\nNORMFLIP=2\n[Old]\nkeep=this\n'
# The last line has no ending, as a key to replace and as one to add behind.
profile no-final-newline Tail y 3 '[Tail]\r\ny=2'
profile no-final-newline-add Tail z 3 '[Tail]\r\ny=2'
# Blanks around names and '=', a key without '=', an unclosed header, a
# line that is only '=', and endings that change from line to line.
profile odd-lines ' unclosed ' ' a ' 'b c' ' [ Rules ] \r\n\t NORMFLIP \t= 1 \nnoequals\r\n=\n[unclosed\r\n a = 1\n;[Tail]\n'
# Names past the 127 characters that are kept, and the longest value.
long_section=$(repeat S 140)
long_key=$(repeat K 140)
profile long-names "$long_section" "$long_key" "$(repeat v 255)" "[${long_section:0:127}]\r\n${long_key:0:130}=old\r\n"
# A line longer than the 4096 bytes that the reader looks at, with a key
# behind it.
profile long-line Long after 1 "[Long]\r\nline=$(repeat x 4200)\r\nafter=0\r\n"
# A DOS end-of-file mark behind a last line without an ending: no part of
# the value there, for the reader as for the writer.
profile eof-mark-on-last-line Old keep that '[Rules]\nNORMFLIP=1\n[Old]\nkeep=this\x1a'

# ---- rules_fuzz -------------------------------------------------------------

hex() { # HEX BYTES... -> raw bytes
    local byte
    for byte in "$@"; do
        printf "\\x$byte"
    done
}
zeros() { # COUNT
    head -c "$1" /dev/zero
}
word() { # NUMBER -> two bytes, low first
    printf "\\x$(printf %02x $(($1 & 0xFF)))\\x$(printf %02x $((($1 >> 8) & 0xFF)))"
}
block_head() { # RULECOUNT: the version, 2, and the rule count
    hex 02 00 00 00
    word "$1"
}
# One rule record: NAME LENGTH-BYTE PORT MASK VALUE REGISTERS ENTRY-COUNT, then
# RegA RegB AndMask OrValue for each entry written. REGISTERS: the watched
# registers as hexadecimal numbers, or "all".
rule() {
    local name=$1 length=$2 port=$3 mask=$4 value=$5 registers=$6 count=$7
    shift 7
    hex "$(printf %02x "$length")"
    printf '%s' "$name"
    zeros $((40 - ${#name}))
    word "$port"
    word "$mask"
    word "$value"
    local bits=() r
    for r in $(seq 0 31); do bits[r]=0; done
    if [ "$registers" = all ]; then
        for r in $(seq 0 31); do bits[r]=255; done
    else
        for r in $registers; do
            r=$((16#$r))
            bits[r / 8]=$((bits[r / 8] | (1 << (r % 8))))
        done
    fi
    for r in $(seq 0 31); do hex "$(printf %02x "${bits[r]}")"; done
    word "$count"
    local written=0
    while [ $# -ge 4 ]; do
        word "$1"
        word "$2"
        word "$3"
        word "$4"
        shift 4
        written=$((written + 1))
    done
    zeros $(((20 - written) * 8))
}

# Operation kinds (the kind byte mod 5) and the name each takes from its own
# two word bytes (length: the kind byte divided by 16, mod 3):
#   00 add rule, name ""         14 add rule, name 1 byte     50 add rule, 2 bytes
#   01 add entry (index word)
#   02 delete "", 11 delete 1 byte, 52 delete 2 bytes
#   03 exists "", 12 exists 1 byte, 53 exists 2 bytes
#   04 apply: a write of pointer=low, data=high, kind to port 88
# The program's rule, and one of the same shape with a name that the
# operations can spell.
normflip() {
    rule NORMFLIP 8 0x88 0 0 '01 0B 19' 3 0x01 0x01 0xF8 0x06 0x19 0x19 0x00 0xA0 0x0B 0x0B 0xFC 0x00
}
nf() {
    rule NF 2 0x88 0 0 '01 0B 19' 3 0x01 0x01 0xF8 0x06 0x19 0x19 0x00 0xA0 0x0B 0x0B 0xFC 0x00
}

rules() { # NAME, then the bytes on stdin
    cat >"$SEEDS/rules_fuzz/$1"
}

# An empty block: a rule for port 88 added, an entry given to it, writes
# over its register and past the end of the registers.
{ hex 04 00 88 00 01 01 00 04 01 5A 04 FE 5A; } | rules add-entry-apply
# The program's rule loaded into the block, and writes to each register it
# watches.
{ hex 04 04 01 00 04 19 55 04 0B 77 12 4E 00; block_head 1; normflip; } |
    rules normflip-loaded
# The same rule twice: the first one of the name is removed, the second moves
# down, and is found.
{ hex 03 52 4E 46 04 01 00 53 4E 46; block_head 2; nf; nf; } |
    rules duplicate-names
# A rule whose length byte and entry count are beyond their records, that
# watches every register on port 88 and sets every bit.
{
    hex 04 04 FE 00 01 01 00 02 00 00 04 00 00
    block_head 1
    rule '' 255 0x88 0xFFFF 0xFFFF all 0xFFFF 0 0xFFFF 0 0xFF
} | rules damaged-rule
# Counts that are not counts: below zero, and above the capacity.
{ hex 03 00 88 00 01 01 00 04 01 00; block_head 0xFFFF; } | rules negative-count
{ hex 03 04 01 00 02 00 00 00 88 00; block_head 0x7FFF; } | rules huge-count
# A full table whose last record is the program's rule: adding fails, a
# write meets the last rule, removing the first rule moves all the others.
{
    hex 03 00 88 00 04 19 00 02 00 00
    block_head 64
    zeros $((63 * 241))
    normflip
} | rules full-table
# One rule, its entries filled past their 20, and indexes that are not rules.
{
    printf '\x19'
    hex 14 88 00
    for _ in $(seq 21); do hex 01 01 00; done
    hex 01 FF FF 01 00 80 04 01 00
} | rules entries-full
# The table filled by adds, then one removed and one added again.
{
    printf '\x44'
    for _ in $(seq 65); do hex 00 88 00; done
    hex 02 00 00 00 88 00 03 00 00
} | rules table-filled
# More operations announced than the input holds.
{ hex FF 00 88 00 01; } | rules short-operations

# ---- block_fuzz -------------------------------------------------------------

op() { # KIND AT WORD: one operation of five bytes
    hex "$(printf %02x "$1")"
    word "$2"
    word "$3"
}
blocks() { # NAME, then the bytes on stdin
    cat >"$SEEDS/block_fuzz/$1"
}
# Kinds (the kind byte mod 12; a name of kind/64 bytes from the operation's
# own bytes): 0 another program stores a word in the block, 1 in the undo
# record; 2 add rule, 3 add entry, 4 delete, 5 apply a write, 6 save the
# table, 7 restore it, 8 the tool's listing, 9 the tool's rewrite, 10 the
# persistent rules put in and applied, 11 exists.
# The program's rule loaded; another program moves the count past the
# capacity and back between every kind of operation.
{
    printf '\x0e'
    op 0 4 1000; op 2 0x88 0x88; op 0 4 63; op 3 64 1; op 0 4 0xFFFF; op 5 1 3
    op 0 4 1000; op 8 0 0; op 9 1 3; op 0 4 2; op 6 0 0; op 0 4 1000; op 7 0 0; op 10 0 0x19
    block_head 1
    normflip
} | blocks count-moved-between-operations
# An entry count and a name length beyond their records, changed under a
# listing and a rewrite.
{
    printf '\x06'
    op 0 85 0xFFFF; op 8 0 0; op 0 6 0xFFFF; op 9 1 6; op 3 1 0x19; op 5 1 6
    block_head 1
    normflip
} | blocks entries-and-name-moved
# A marked undo record whose length is no length, and one whose saved count
# is past the capacity: restore takes neither past the block.
{
    printf '\x04'
    op 7 0 0; op 1 4 0x7FFF; op 1 0 0x4E55; op 7 0 0
    block_head 1
    normflip
    hex 55 4e 44 4f FF FF FF 7F
} | blocks undo-record-damaged
# Saved, edited, the record changed by another program, restored.
{
    printf '\x07'
    op 6 0 0; op 4 0x4e46 0; op 2 0x88 0x88; op 1 12 0x1000; op 0 10 0x5555; op 7 0 0; op 8 0 0
    block_head 2
    nf
    nf
} | blocks saved-edited-restored
# A full table, the persistent rules put in over it.
{
    printf '\x03'
    op 10 0 0x19; op 0 4 64; op 10 0 0x0B
    block_head 64
    zeros $((63 * 241))
    normflip
} | blocks persistent-rules-into-a-full-table

# ---- bus_choice_fuzz --------------------------------------------------------

choice() { # NAME USER SYSTEM (printf %b escapes)
    {
        printf '%b' "$2"
        printf '\xFF'
        printf '%b' "$3"
    } >"$SEEDS/bus_choice_fuzz/$1"
}
choice user-bus '[cardi2c]\nbus=/dev/i2c-1\n' '[cardi2c]\nbus=/dev/i2c-3\n'
choice system-bus '' '[cardi2c]\r\nbus = v4l2:/dev/video0\r\n'
choice empty-choice '[cardi2c]\nbus=\n' ''
choice quoted-and-cased '\xEF\xBB\xBF; mine\r\n[CARDI2C]\r\nBUS="sim"\r\n[other]\r\nbus=x\r\n' ''
choice duplicates '[cardi2c]\nbus=\nbus=/dev/i2c-9\n[cardi2c]\nbus=/dev/i2c-8\n' ''
choice no-final-newline '[cardi2c]\nbus=/dev/i2c-2' '[cardi2c]'
choice utf16 '\xFF\xFE[\0c\0a\0r\0d\0i\0\x32\0c\0]\0\r\0\n\0b\0u\0s\0=\0s\0i\0m\0' ''

# ---- command_line_fuzz ------------------------------------------------------

line() { # NAME WORDS...
    local name=$1
    shift
    local first=1 word
    for word in "$@"; do
        [ $first = 1 ] || printf '\0'
        printf '%s' "$word"
        first=0
    done >"$SEEDS/command_line_fuzz/$name"
}
line get get 1
line set-on-a-bus -b sim set 0x01 3
line clustered -yb i2c-12 dump
line scan-quick scan -q 1
line version-lowest version -- -2147483648
line fail fail 0x101 3
line use use v4l2:/dev/video0
line adapter-name -b "bt878 #0 [sw]" get 0x19
line help-wins rules -h extra
line too-many rules extra
line options-after poke 1 6 -y
line unknown frobnicate
line empty ''

# ---- i2cdev_reply_fuzz, v4l2_reply_fuzz -------------------------------------

# Drivers that always answer (a choice byte of 1 never fails), that fail
# whenever they may (0), whose replies are all ones, and a count through
# every byte, for the fuzzer to take apart.
for target in i2cdev_reply_fuzz v4l2_reply_fuzz; do
    head -c 256 /dev/zero | tr '\0' '\1' >"$SEEDS/$target/always-answers"
    head -c 256 /dev/zero >"$SEEDS/$target/fails-where-it-may"
    head -c 256 /dev/zero | tr '\0' '\377' >"$SEEDS/$target/all-ones"
    for byte in $(seq 0 255); do hex "$(printf %02x "$byte")"; done >"$SEEDS/$target/every-byte"
done
