<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="tiles" tilewidth="16" tileheight="16" tilecount="240" columns="16">
 <image source="tiles.png" width="256" height="240"/>
 <tile id="0" type="grass"/>
 <tile id="1" type="grass variant"/>
 <tile id="2" type="grass with flowers"/>
 <tile id="3" type="grass with tufts"/>
 <tile id="4" type="sand (beach)"/>
 <tile id="5" type="dirt path"/>
 <tile id="6" type="sand with shells"/>
 <tile id="7" type="cobblestone (village square)"/>
 <tile id="8" type="wooden plank floor (house)"/>
 <tile id="9" type="red carpet"/>
 <tile id="10" type="dungeon stone floor"/>
 <tile id="11" type="dungeon floor, cracked"/>
 <tile id="12" type="dungeon floor, mossy"/>
 <tile id="13" type="stairs down"/>
 <tile id="14" type="stairs up"/>
 <tile id="15" type="open wooden door in a house front"/>
 <tile id="16" type="open iron gate"/>
 <tile id="17" type="wooden bridge, east-west"/>
 <tile id="18" type="wooden bridge, north-south"/>
 <tile id="19" type="stone checker floor (house)"/>
 <tile id="20" type="reserved: the ship (composed by the program)"/>
 <tile id="21" type="doormat / threshold inside a house"/>
 <tile id="22" type="cave mouth"/>
 <tile id="23" type="dirt path variant"/>
 <tile id="24" type="blue rug"/>
 <tile id="25" type="wooden floor variant"/>
 <tile id="26" type="opened wooden door inside a house"/>
 <tile id="27" type="rubble-strewn floor"/>
 <tile id="28" type="grass path edge"/>
 <tile id="29" type="dark grass (forest floor)"/>
 <tile id="30" type="snow"/>
 <tile id="31" type="snow with tracks"/>
 <tile id="32" type="swamp mud"/>
 <tile id="33" type="unused walkable"/>
 <tile id="34" type="unused walkable"/>
 <tile id="35" type="unused walkable"/>
 <tile id="36" type="unused walkable"/>
 <tile id="37" type="unused walkable"/>
 <tile id="38" type="unused walkable"/>
 <tile id="39" type="unused walkable"/>
 <tile id="40" type="unused walkable"/>
 <tile id="41" type="unused walkable"/>
 <tile id="42" type="unused walkable"/>
 <tile id="43" type="unused walkable"/>
 <tile id="44" type="unused walkable"/>
 <tile id="45" type="unused walkable"/>
 <tile id="46" type="unused walkable"/>
 <tile id="47" type="unused walkable"/>
 <tile id="48" type="unused walkable"/>
 <tile id="49" type="unused walkable"/>
 <tile id="50" type="unused walkable"/>
 <tile id="51" type="unused walkable"/>
 <tile id="52" type="unused walkable"/>
 <tile id="53" type="unused walkable"/>
 <tile id="54" type="unused walkable"/>
 <tile id="55" type="unused walkable"/>
 <tile id="56" type="unused walkable"/>
 <tile id="57" type="unused walkable"/>
 <tile id="58" type="unused walkable"/>
 <tile id="59" type="unused walkable"/>
 <tile id="60" type="unused walkable"/>
 <tile id="61" type="unused walkable"/>
 <tile id="62" type="unused walkable"/>
 <tile id="63" type="unused walkable"/>
 <tile id="64" type="pier"/>
 <tile id="65" type="pier, end piece"/>
 <tile id="66" type="unused walkable"/>
 <tile id="67" type="unused walkable"/>
 <tile id="68" type="unused walkable"/>
 <tile id="69" type="unused walkable"/>
 <tile id="70" type="unused walkable"/>
 <tile id="71" type="unused walkable"/>
 <tile id="72" type="unused walkable"/>
 <tile id="73" type="unused walkable"/>
 <tile id="74" type="unused walkable"/>
 <tile id="75" type="unused walkable"/>
 <tile id="76" type="unused walkable"/>
 <tile id="77" type="unused walkable"/>
 <tile id="78" type="unused walkable"/>
 <tile id="79" type="unused walkable"/>
 <tile id="80" type="unused walkable"/>
 <tile id="81" type="unused walkable"/>
 <tile id="82" type="unused walkable"/>
 <tile id="83" type="unused walkable"/>
 <tile id="84" type="unused walkable"/>
 <tile id="85" type="unused walkable"/>
 <tile id="86" type="unused walkable"/>
 <tile id="87" type="unused walkable"/>
 <tile id="88" type="unused walkable"/>
 <tile id="89" type="unused walkable"/>
 <tile id="90" type="unused walkable"/>
 <tile id="91" type="unused walkable"/>
 <tile id="92" type="unused walkable"/>
 <tile id="93" type="unused walkable"/>
 <tile id="94" type="unused walkable"/>
 <tile id="95" type="low stone wall"/>
 <tile id="96" type="pushable stone block"/>
 <tile id="97" type="pushable wooden crate"/>
 <tile id="98" type="boulder"/>
 <tile id="99" type="bush"/>
 <tile id="100" type="palm tree"/>
 <tile id="101" type="oak tree"/>
 <tile id="102" type="pine tree"/>
 <tile id="103" type="tree stump"/>
 <tile id="104" type="cliff face"/>
 <tile id="105" type="cliff top"/>
 <tile id="106" type="dead tree"/>
 <tile id="107" type="cactus"/>
 <tile id="108" type="snowy pine"/>
 <tile id="109" type="reeds in water"/>
 <tile id="110" type="house wall (outside)"/>
 <tile id="111" type="house wall with window"/>
 <tile id="112" type="roof, left"/>
 <tile id="113" type="roof, middle"/>
 <tile id="114" type="roof, right"/>
 <tile id="115" type="roof ridge, left"/>
 <tile id="116" type="roof ridge, middle"/>
 <tile id="117" type="roof ridge, right"/>
 <tile id="118" type="chimney roof"/>
 <tile id="119" type="stone tower wall"/>
 <tile id="120" type="closed wooden door in a house front"/>
 <tile id="121" type="unused solid"/>
 <tile id="122" type="unused solid"/>
 <tile id="123" type="unused solid"/>
 <tile id="124" type="unused solid"/>
 <tile id="125" type="interior wall"/>
 <tile id="126" type="interior wall with shelf"/>
 <tile id="127" type="interior wall with window"/>
 <tile id="128" type="interior wall, bottom edge (left end)"/>
 <tile id="129" type="interior wall, bottom edge"/>
 <tile id="130" type="table"/>
 <tile id="131" type="chair"/>
 <tile id="132" type="bed, head"/>
 <tile id="133" type="bed, foot"/>
 <tile id="134" type="bookshelf"/>
 <tile id="135" type="barrel"/>
 <tile id="136" type="clay pot"/>
 <tile id="137" type="fireplace"/>
 <tile id="138" type="shop counter"/>
 <tile id="139" type="potted plant"/>
 <tile id="140" type="closed wooden door inside a house"/>
 <tile id="141" type="closed iron gate"/>
 <tile id="142" type="wardrobe"/>
 <tile id="143" type="anvil"/>
 <tile id="144" type="cauldron"/>
 <tile id="145" type="tapestry wall"/>
 <tile id="146" type="unused solid"/>
 <tile id="147" type="unused solid"/>
 <tile id="148" type="unused solid"/>
 <tile id="149" type="unused solid"/>
 <tile id="150" type="closed chest"/>
 <tile id="151" type="open chest"/>
 <tile id="152" type="closed chest, dungeon style"/>
 <tile id="153" type="open chest, dungeon style"/>
 <tile id="154" type="unused solid"/>
 <tile id="155" type="unused solid"/>
 <tile id="156" type="unused solid"/>
 <tile id="157" type="unused solid"/>
 <tile id="158" type="unused solid"/>
 <tile id="159" type="unused solid"/>
 <tile id="160" type="dungeon wall"/>
 <tile id="161" type="dungeon wall top"/>
 <tile id="162" type="dungeon wall with sconce"/>
 <tile id="163" type="dungeon pillar"/>
 <tile id="164" type="rubble heap"/>
 <tile id="165" type="bones"/>
 <tile id="166" type="dungeon wall, cracked"/>
 <tile id="167" type="chasm"/>
 <tile id="168" type="unused solid"/>
 <tile id="169" type="unused solid"/>
 <tile id="170" type="sign post"/>
 <tile id="171" type="well"/>
 <tile id="172" type="statue"/>
 <tile id="173" type="wooden fence"/>
 <tile id="174" type="fence post"/>
 <tile id="175" type="grave"/>
 <tile id="176" type="lamp post"/>
 <tile id="177" type="hay bale"/>
 <tile id="178" type="market stall"/>
 <tile id="179" type="flower box"/>
 <tile id="180" type="shore, land along the top edge"/>
 <tile id="181" type="shore, land along the bottom edge"/>
 <tile id="182" type="shore, land along the left edge"/>
 <tile id="183" type="shore, land along the right edge"/>
 <tile id="184" type="shore, land along top and left"/>
 <tile id="185" type="shore, land along top and right"/>
 <tile id="186" type="shore, land along bottom and left"/>
 <tile id="187" type="shore, land along bottom and right"/>
 <tile id="188" type="shore, land only in the top-left corner"/>
 <tile id="189" type="shore, land only in the top-right corner"/>
 <tile id="190" type="shore, land only in the bottom-left corner"/>
 <tile id="191" type="shore, land only in the bottom-right corner"/>
 <tile id="192" type="rock in water"/>
 <tile id="193" type="reef"/>
 <tile id="194" type="shipwreck"/>
 <tile id="195" type="lily pads"/>
 <tile id="196" type="unused solid"/>
 <tile id="197" type="unused solid"/>
 <tile id="198" type="unused solid"/>
 <tile id="199" type="unused solid"/>
 <tile id="200" type="unused solid"/>
 <tile id="201" type="unused solid"/>
 <tile id="202" type="unused solid"/>
 <tile id="203" type="unused solid"/>
 <tile id="204" type="unused solid"/>
 <tile id="205" type="unused solid"/>
 <tile id="206" type="water (sea)"/>
 <tile id="207" type="unused solid"/>
 <tile id="208" type="unused solid"/>
 <tile id="209" type="unused solid"/>
 <tile id="210" type="unused solid"/>
 <tile id="211" type="unused solid"/>
 <tile id="212" type="unused solid"/>
 <tile id="213" type="unused solid"/>
 <tile id="214" type="unused solid"/>
 <tile id="215" type="unused solid"/>
 <tile id="216" type="unused solid"/>
 <tile id="217" type="unused solid"/>
 <tile id="218" type="unused solid"/>
 <tile id="219" type="unused solid"/>
 <tile id="220" type="reserved: character tile (composed by the program)"/>
 <tile id="221" type="reserved: character tile (composed by the program)"/>
 <tile id="222" type="reserved: character tile (composed by the program)"/>
 <tile id="223" type="reserved: character tile (composed by the program)"/>
 <tile id="224" type="reserved: character tile (composed by the program)"/>
 <tile id="225" type="reserved: character tile (composed by the program)"/>
 <tile id="226" type="reserved: character tile (composed by the program)"/>
 <tile id="227" type="reserved: character tile (composed by the program)"/>
 <tile id="228" type="reserved: character tile (composed by the program)"/>
 <tile id="229" type="reserved: character tile (composed by the program)"/>
 <tile id="230" type="reserved: character tile (composed by the program)"/>
 <tile id="231" type="reserved: character tile (composed by the program)"/>
 <tile id="232" type="reserved: character tile (composed by the program)"/>
 <tile id="233" type="reserved: character tile (composed by the program)"/>
 <tile id="234" type="reserved: character tile (composed by the program)"/>
 <tile id="235" type="reserved: character tile (composed by the program)"/>
 <tile id="236" type="reserved: character tile (composed by the program)"/>
 <tile id="237" type="reserved: character tile (composed by the program)"/>
 <tile id="238" type="reserved: character tile (composed by the program)"/>
 <tile id="239" type="reserved: character tile (composed by the program)"/>
</tileset>
